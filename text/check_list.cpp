// The synchronised list box and the check list box.
#include "text/check_list.h"

#include <algorithm>

#include "platform/controls/forms.h"
#include "platform/controls/publish.h"
#include "platform/graphics/font.h"
#include "platform/printer/printers.h"
#include "text/list_glyphs.h"

namespace qel {

// ---- TqelCustomSyncListBox
// ---------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomSyncListBox)

TqelCustomSyncListBox::TqelCustomSyncListBox(TComponent* owner) : TCustomListBox(owner) {}

TqelCustomSyncListBox::~TqelCustomSyncListBox() {
    // Clearing the partner removes this list's free notification from it.
    SetSyncControl(nullptr);
}

void TqelCustomSyncListBox::SetSyncControl(TqelCustomSyncListBox* v) {
    // Pointing at itself or at the current partner does nothing. The link is one-way: setting A's
    // partner to B leaves B's partner as it was.
    if (v == this || v == FSyncControl) return;
    if (FSyncControl) FSyncControl->RemoveFreeNotification(this);
    FSyncControl = v;
    // When the new partner is freed, Notification runs on this list and drops the pointer.
    if (v) v->FreeNotification(this);
}

void TqelCustomSyncListBox::Notification(TComponent* component, TOperation operation) {
    TCustomListBox::Notification(component, operation);
    if (operation == opRemove && component == FSyncControl) FSyncControl = nullptr;
}

void TqelCustomSyncListBox::SetScrollWidth(uint16_t v) {
    if (v == FScrollWidth) return;
    FScrollWidth = v;
    // A nonzero scroll width turns columns off. The horizontal extent is only sent while Columns
    // is 0.
    if (v != 0) SetColumns(0);
    if (HandleAllocated() && GetColumns() == 0) Perform(LB_SETHORIZONTALEXTENT, v);
}

void TqelCustomSyncListBox::CreateWnd() {
    TCustomListBox::CreateWnd();
    // The extent lives in the window, so it is applied again to each new window.
    if (FScrollWidth != 0 && GetColumns() == 0) Perform(LB_SETHORIZONTALEXTENT, FScrollWidth);
}

void TqelCustomSyncListBox::Forward(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    if (!FSyncControl || FSyncing) return;
    TqelCustomSyncListBox* p = FSyncControl;
    // The partner's FSyncing makes its own Dispatch and Click skip forwarding. A message therefore
    // travels one step and does not bounce back, even when both lists name each other. The flag is
    // also reset when the partner throws.
    p->FSyncing = true;
    try {
        p->Perform(msg, wParam, lParam);
    } catch (...) {
        p->FSyncing = false;
        throw;
    }
    p->FSyncing = false;
}

void TqelCustomSyncListBox::Click() {
    TCustomListBox::Click();
    // Clicks are copied only with lsClick, and never while this list is itself being synchronised.
    if (!FSyncControl || FSyncing || !FSyncOptions.Contains(lsClick)) return;
    TqelCustomSyncListBox* p = FSyncControl;
    p->FSyncing = true;
    try {
        if (!GetMultiSelect() && !p->GetMultiSelect()) {
            int i = GetItemIndex();
            // In single-selection mode the index is copied, or -1 when the partner is shorter.
            // Index 7 with a 5-item partner clears the partner's selection.
            p->SetItemIndex(i < p->Count() ? i : -1);
        } else if (GetMultiSelect() && p->GetMultiSelect()) {
            // With multi-selection on both sides, only the common prefix of items is copied. When
            // one list is multi-select and the other is not, nothing is copied.
            int n = std::min(Count(), p->Count());
            for (int i = 0; i < n; ++i) p->SetSelected(i, GetSelected(i));
        }
    } catch (...) {
        p->FSyncing = false;
        throw;
    }
    p->FSyncing = false;
}

void TqelCustomSyncListBox::PrintItems() {
    // Screen may be null, in which case the cursor is neither changed nor restored.
    TCursor old = Screen ? Screen->GetCursor() : crDefault;
    if (Screen) Screen->SetCursor(crHourGlass);
    TPrinter* printer = Printer();
    // A page holds at least one line.
    int perPage = std::max<int>(FPrintLines, 1);
    try {
        printer->BeginDoc();
        int counter = 0, y = 0;
        for (int i = 0; i < Count(); ++i) {
            ++counter;
            y += 100;
            if (counter > perPage) {
                printer->NewPage();
                // Lines are 100 units apart, and each page starts at y=100. With PrintLines 60,
                // items 1 to 60 print at y 100 to 6000, and item 61 begins page 2 at y 100.
                y = 100;
                counter = 1;
            }
            printer->GetCanvas()->TextOut(FPrintIndent, y, GetItems()->Get(i));
        }
        printer->EndDoc();
    } catch (...) {
        // Nothing half-printed stays open, and the cursor comes back.
        if (printer->GetPrinting()) printer->Abort();
        if (Screen) Screen->SetCursor(old);
        throw;
    }
    if (Screen) Screen->SetCursor(old);
}

void TqelCustomSyncListBox::Dispatch(TMessage& m) {
    // A message handled inside another (a scroll that sets the top item) is sent on by the outer one.
    if (FHandling) {
        TCustomListBox::Dispatch(m);
        return;
    }
    // The top index is read before handling, so a change caused by any message can be detected
    // afterwards.
    int top = GetTopIndex();
    FHandling = true;
    try {
        TCustomListBox::Dispatch(m);
    } catch (...) {
        FHandling = false;
        throw;
    }
    FHandling = false;
    bool topSent = false;
    switch (m.Msg) {
    case WM_HSCROLL:
    case WM_VSCROLL:
        // Scrolls are forwarded unchanged. topSent stops the check below from sending a second
        // top-index move.
        if (FSyncOptions.Contains(m.Msg == WM_HSCROLL ? lsHScroll : lsVScroll)) {
            Forward(m.Msg, m.WParam, m.LParam);
            topSent = true;
        }
        break;
    case LB_SETCURSEL:
    case LB_SETSEL:
    case LB_SETCARETINDEX:
        // Selection messages are forwarded unchanged, so the partner selects the same positions.
        if (FSyncOptions.Contains(lsSelItem)) Forward(m.Msg, m.WParam, m.LParam);
        break;
    case LB_SETTOPINDEX:
        if (FSyncOptions.Contains(lsTopIndex)) Forward(m.Msg, m.WParam, m.LParam);
        topSent = true;
        break;
    case WM_KEYUP:
        // Releasing PrintScreen prints the items when Printing is on.
        if (m.WParam == VK_SNAPSHOT && FPrinting) PrintItems();
        break;
    default: break;
    }
    // Keys, the wheel and selections move the top item without a list message: the partner follows.
    if (!topSent && FSyncOptions.Contains(lsTopIndex) && GetTopIndex() != top && HandleAllocated())
        Forward(LB_SETTOPINDEX, static_cast<uintptr_t>(GetTopIndex()), 0);
}

// ---- TqelCustomCheckListBox
// -----------------------------------------------------------------------------------

const char* QelCheckStyleResource(TqelCheckStyle style) {
    // The table is indexed by the style's numeric value, so its order has to follow the
    // enumeration. Entry 14 is empty.
    static const char* const names[] = {
        "QELBMSCHECK",   "QELBMFCHECK", "QELBMRCHECK", "QELBMTCHECK", "QELBM3DCHECK",
        "QELBMSCROSS",   "QELBMFCROSS", "QELBMRCROSS", "QELBMTCROSS", "QELBM3DCROSS",
        "QELBMSDIAM",    "QELBMFDIAM",  "QELBMRDIAM",  "QELBM3DDIAM", "",
        "QELBMFCHECKWIN"};
    int i = static_cast<int>(style);
    // Any value outside 0 to 15 gives the empty name.
    return i >= 0 && i < 16 ? names[i] : "";
}

QEL_IMPLEMENT_CLASS(TqelCustomCheckListBox)
QEL_IMPLEMENT_CLASS(TqelCheckListBox, [](auto& c) {
    using L = TqelCustomCheckListBox;
    using S = TqelCustomSyncListBox;
    Publish(c, {"Align"});
    c.Property("Alignment", &L::GetAlignment, &L::SetAlignment).Default(taLeftJustify);
    Publish(c, {"Anchors", "BiDiMode"});
    c.Property("BorderStyle", &TCustomListBox::GetBorderStyle, &TCustomListBox::SetBorderStyle)
        .Default(bsSingle);
    c.Property("CheckedColor", &L::GetCheckedColor, &L::SetCheckedColor).Default(clWindowText);
    c.Property("CheckedColorChange", &L::GetCheckedColorChange, &L::SetCheckedColorChange).Default(true);
    c.Object("CheckedItems", &L::GetCheckedItems, &L::SetCheckedItems);
    Publish(c, {"Color"});
    // Columns is set through SetColumnsProp, so a change of columns also picks the drawing style
    // again.
    c.Property("Columns", &TCustomListBox::GetColumns, &L::SetColumnsProp).Default(0);
    Publish(c, {"Constraints", "Ctl3D"});
    c.Object("DisabledItems", &L::GetDisabledItems, &L::SetDisabledItems);
    c.Property("DisabledItemsGrayed", &L::GetDisabledItemsGrayed, &L::SetDisabledItemsGrayed).Default(true);
    Publish(c, {"DragCursor", "DragKind", "DragMode", "Enabled"});
    c.Property("ExpandTabs", &L::GetExpandTabs, &L::SetExpandTabs).Default(false);
    Publish(c, {"Font"});
    // The glyph is written only when IsGlyphStored agrees. The built-in styles load their bitmap
    // in SetGlyphStyle.
    c.Object("Glyph", &L::GetGlyph, &L::SetGlyph).Stored(&L::IsGlyphStored);
    c.Property("GlyphAlignH", &L::GetGlyphAlignH, &L::SetGlyphAlignH).Default(gahLeft);
    c.Property("GlyphAlignV", &L::GetGlyphAlignV, &L::SetGlyphAlignV).Default(gavCenter);
    c.Property("GlyphForeColor", &L::GetGlyphForeColor, &L::SetGlyphForeColor).Default(clBlack);
    c.Property("GlyphSpace", &L::GetGlyphSpace, &L::SetGlyphSpace).Default(2);
    c.Property("GlyphStyle", &L::GetGlyphStyle, &L::SetGlyphStyle).Default(csTickSunken);
    c.Property("IntegralHeight", &TCustomListBox::GetIntegralHeight, &TCustomListBox::SetIntegralHeight)
        .Default(false);
    c.Property("ItemHeight", &TCustomListBox::GetItemHeight, &TCustomListBox::SetItemHeight).Default(16);
    c.Object("Items", &TCustomListBox::GetItems, &TCustomListBox::SetItems);
    // By default a click and the space key toggle, and several items may be checked.
    c.Property("Options", &L::GetOptions, &L::SetOptions)
        .Default(TqelCheckOptions{chClick, chSpaceKey, chMultiSelect});
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("PrintIndent", &S::GetPrintIndent, &S::SetPrintIndent).Default(uint8_t(5));
    c.Property("Printing", &S::GetPrinting, &S::SetPrinting).Default(true);
    c.Property("PrintLines", &S::GetPrintLines, &S::SetPrintLines).Default(uint8_t(60));
    c.Property("ScrollWidth", &S::GetScrollWidth, &S::SetScrollWidth).Default(uint16_t(0));
    Publish(c, {"ShowHint"});
    c.Property("ShowFocusRect", &L::GetShowFocusRect, &L::SetShowFocusRect).Default(true);
    c.Property("ShowSelectedItem", &L::GetShowSelectedItem, &L::SetShowSelectedItem).Default(true);
    c.Property("Sorted", &TCustomListBox::GetSorted, &TCustomListBox::SetSorted).Default(false);
    // SyncControl has no default, so it is stored whenever it is set.
    c.Property("SyncControl", &S::GetSyncControl, &S::SetSyncControl);
    c.Property("SyncOptions", &S::GetSyncOptions, &S::SetSyncOptions)
        .Default(TListSyncOptions{lsHScroll, lsVScroll, lsClick, lsSelItem, lsTopIndex});
    Publish(c, {"TabOrder", "TabStop", "Visible"});
    c.Property("WordWrap", &L::GetWordWrap, &L::SetWordWrap).Default(false);
    c.Event("OnCheck", &L::GetOnCheck, &L::SetOnCheck);
    Publish(c, {"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver"});
    c.Event("OnDrawItem", &TCustomListBox::GetOnDrawItem, &TCustomListBox::SetOnDrawItem);
    Publish(c, {"OnEndDock", "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp"});
    c.Event("OnMeasureItem", &TCustomListBox::GetOnMeasureItem, &TCustomListBox::SetOnMeasureItem);
    Publish(c, {"OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
})

TqelCustomCheckListBox::TqelCustomCheckListBox(TComponent* owner)
    : TqelCustomSyncListBox(owner), FCheckedItems(std::make_unique<TStringList>()),
      FDisabledItems(std::make_unique<TStringList>()), FGlyph(std::make_unique<TBitmap>()),
      FCache(std::make_unique<TBitmap>()), FItemBitmap(std::make_unique<TBitmap>()) {
    // This runs before SetGlyphStyle below loads a bitmap by resource name.
    QelRegisterListGlyphs();
    FTabStop = true;
    // Rows start with a fixed height. UpdateStyle switches to variable heights for wrapped text.
    SetStyle(lbOwnerDrawFixed);
    // Every change to the glyph bitmap goes through GlyphChanged, which rebuilds the drawing
    // cache.
    FGlyph->SetOnChange(TNotifyEvent(this, &TqelCustomCheckListBox::GlyphChanged));
    // A differing style is needed here because SetGlyphStyle returns early when the style is
    // unchanged.
    FGlyphStyle = csCustom; // so that choosing the default style loads it
    SetGlyphStyle(csTickSunken);
}

TqelCustomCheckListBox::~TqelCustomCheckListBox() {
    // The bitmap stops calling back into this object before the members are destroyed.
    FGlyph->SetOnChange(nullptr);
}

// -- properties

void TqelCustomCheckListBox::SetAlignment(TAlignment v) {
    if (v == FAlignment) return;
    FAlignment = v;
    Invalidate();
}

void TqelCustomCheckListBox::SetCheckedColor(TColor v) {
    if (v == FCheckedColor) return;
    FCheckedColor = v;
    // Only checked rows use this color, so only they are repainted.
    RepaintChecked();
}

void TqelCustomCheckListBox::SetCheckedColorChange(bool v) {
    if (v == FCheckedColorChange) return;
    FCheckedColorChange = v;
    // Turning the option on copies the font color now; CM_FONTCHANGED keeps copying it after that.
    if (v) SetCheckedColor(GetFont()->GetColor());
}

void TqelCustomCheckListBox::SetDisabledItemsGrayed(bool v) {
    if (v == FDisabledItemsGrayed) return;
    FDisabledItemsGrayed = v;
    Invalidate();
}

void TqelCustomCheckListBox::SetExpandTabs(bool v) {
    if (v == FExpandTabs) return;
    FExpandTabs = v;
    // Wrapped items change height with their tabs.
    if (FWordWrap && HandleAllocated())
        RecreateWnd();
    else
        Invalidate();
}

void TqelCustomCheckListBox::SetGlyph(TBitmap* v) {
    if (v)
        FGlyph->Assign(v);
    else
        FGlyph->Assign(static_cast<TPersistent*>(nullptr));
}

void TqelCustomCheckListBox::GlyphChanged(TObject*) {
    // A bitmap of the user's own: the style says so.
    if (!FStyleSetting) FGlyphStyle = csCustom;
    PrepareGlyph();
}

void TqelCustomCheckListBox::SetGlyphAlignH(TqelGlyphAlignH v) {
    if (v == FGlyphAlignH) return;
    FGlyphAlignH = v;
    Invalidate();
}

void TqelCustomCheckListBox::SetGlyphAlignV(TqelGlyphAlignV v) {
    if (v == FGlyphAlignV) return;
    FGlyphAlignV = v;
    Invalidate();
}

void TqelCustomCheckListBox::SetGlyphForeColor(TColor v) {
    if (v == FGlyphForeColor) return;
    FGlyphForeColor = v;
    PrepareGlyph();
}

void TqelCustomCheckListBox::SetGlyphSpace(int v) {
    // The value is clamped to 1 to 10: 0 becomes 1 and 25 becomes 10.
    v = std::clamp(v, 1, 10);
    if (v == FGlyphSpace) return;
    FGlyphSpace = v;
    Invalidate();
}

void TqelCustomCheckListBox::SetGlyphStyle(TqelCheckStyle v) {
    if (v == FGlyphStyle) return;
    FGlyphStyle = v;
    // csCustom keeps the current bitmap. Any other style reloads the bitmap with FStyleSetting
    // set, so GlyphChanged does not mark it custom. The flag is reset when loading throws.
    if (v == csCustom) return; // keeps the bitmap it has
    FStyleSetting = true;
    try {
        FGlyph->LoadFromResourceName(nullptr, QelCheckStyleResource(v));
    } catch (...) {
        FStyleSetting = false;
        throw;
    }
    FStyleSetting = false;
    FGlyphStyle = v;
}

void TqelCustomCheckListBox::SetWordWrap(bool v) {
    if (v == FWordWrap) return;
    FWordWrap = v;
    UpdateStyle();
}

void TqelCustomCheckListBox::SetColumnsProp(int v) {
    SetColumns(v);
    UpdateStyle();
}

void TqelCustomCheckListBox::UpdateStyle() {
    // Variable heights are used only with word wrap and a single column. WordWrap with Columns 3
    // keeps fixed rows.
    TListBoxStyle s = FWordWrap && GetColumns() == 0 ? lbOwnerDrawVariable : lbOwnerDrawFixed;
    if (s == GetStyle()) return;
    SetStyle(s);
    Invalidate();
}

void TqelCustomCheckListBox::SetShowSelectedItem(bool v) {
    if (v == FShowSelectedItem) return;
    FShowSelectedItem = v;
    Invalidate();
}

void TqelCustomCheckListBox::SetShowFocusRect(bool v) {
    if (v == FShowFocusRect) return;
    FShowFocusRect = v;
    Invalidate();
}

void TqelCustomCheckListBox::SetOptions(TqelCheckOptions v) {
    TqelCheckOptions old = FOptions;
    // Turning extended selection on also turns multi-check on.
    if (v.Contains(chExtendedSelect) && !old.Contains(chExtendedSelect)) v.Include(chMultiSelect);
    // One way of clicking: the one just added wins.
    for (TCheckOption o : {chClick, chClickGlyph, chDblClick})
        if (v.Contains(o) && !old.Contains(o)) {
            for (TCheckOption other : {chClick, chClickGlyph, chDblClick})
                if (other != o) v.Exclude(other);
            break;
        }
    if (v == old) return;
    FOptions = v;
    // While loading, the list's own selection modes are left alone. Outside loading, both follow
    // chExtendedSelect.
    if (!IsLoading() && v.Contains(chExtendedSelect) != old.Contains(chExtendedSelect)) {
        SetExtendedSelect(v.Contains(chExtendedSelect));
        SetMultiSelect(v.Contains(chExtendedSelect));
    }
    // Leaving multi-check with more than one item checked clears all checked and disabled states.
    // Only the current item is checked again, if it was checked. That re-check goes through
    // OnCheck, which can veto it.
    if (!v.Contains(chMultiSelect) && FCheckedItems->Count() > 1) {
        int cur = GetItemIndex();
        bool wasChecked = GetChecked(cur);
        ClearStates();
        if (wasChecked && cur >= 0) {
            SetItemIndex(cur);
            SetChecked(cur, true);
        }
    }
}

// -- states

void TqelCustomCheckListBox::StoreStates(TStringList* target, TStrings* source, bool onlyFirst) {
    // The kept strings are collected first, so a failed check throws before the target is touched.
    // Objects are copied along with their strings.
    std::vector<std::pair<std::string, TObject*>> keep;
    if (source)
        for (int i = 0; i < source->Count(); ++i) {
            std::string s = source->Get(i);
            // During loading the items may not exist yet, so ValidateLoadedStates checks the
            // strings later.
            if (!IsLoading() && GetItems()->IndexOf(s) < 0) throw EListError("Value does not exist in Items");
            if (onlyFirst && !keep.empty()) continue;
            keep.emplace_back(s, source->GetObject(i));
        }
    target->BeginUpdate();
    target->Clear();
    for (auto& [s, o] : keep) target->AddObject(s, o);
    target->EndUpdate();
    Invalidate();
}

void TqelCustomCheckListBox::SetCheckedItems(TStrings* v) {
    if (v == FCheckedItems.get()) return;
    // In single-check mode only the first string is kept. During loading all are kept and trimmed
    // in ValidateLoadedStates.
    StoreStates(FCheckedItems.get(), v, !FOptions.Contains(chMultiSelect) && !IsLoading());
}

void TqelCustomCheckListBox::SetDisabledItems(TStrings* v) {
    if (v == FDisabledItems.get()) return;
    StoreStates(FDisabledItems.get(), v, false);
}

void TqelCustomCheckListBox::ValidateLoadedStates() {
    // The items may be read after the states: check them now that both are there.
    for (TStringList* l : {FCheckedItems.get(), FDisabledItems.get()})
        for (int i = 0; i < l->Count(); ++i)
            if (GetItems()->IndexOf(l->Get(i)) < 0) {
                // The whole offending list is emptied before the error is raised.
                l->Clear();
                throw EListError("Value does not exist in Items");
            }
    // Single-check mode keeps only the first checked string.
    if (!FOptions.Contains(chMultiSelect))
        while (FCheckedItems->Count() > 1) FCheckedItems->Delete(FCheckedItems->Count() - 1);
}

bool TqelCustomCheckListBox::GetChecked(int index) const {
    if (index < 0 || index >= Count()) return false;
    // States belong to the text, not the position. With items "a", "b", "a", checking index 2 also
    // shows index 0 as checked.
    return FCheckedItems->IndexOf(GetItems()->Get(index)) >= 0;
}

void TqelCustomCheckListBox::SetChecked(int index, bool value) {
    // Unlike GetChecked, which returns false, an index out of range raises here.
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    if (GetChecked(index) == value) return;
    bool v = value;
    // OnCheck gets a copy it may change; changing it vetoes the change.
    if (FOnCheck) FOnCheck(this, index, v);
    if (v != value) return; // vetoed
    std::string text = GetItems()->Get(index);
    if (value)
        FCheckedItems->AddObject(text, GetItems()->GetObject(index));
    else
        FCheckedItems->Delete(FCheckedItems->IndexOf(text));
    // Items sharing the text change with it.
    for (int i = 0; i < Count(); ++i)
        if (GetItems()->Get(i) == text) RepaintItem(i);
}

// Disabled states are also kept by text.
bool TqelCustomCheckListBox::GetDisabled(int index) const {
    if (index < 0 || index >= Count()) return false;
    return FDisabledItems->IndexOf(GetItems()->Get(index)) >= 0;
}

// Disabling has no event and no veto.
void TqelCustomCheckListBox::SetDisabled(int index, bool value) {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    if (GetDisabled(index) == value) return;
    std::string text = GetItems()->Get(index);
    if (value)
        FDisabledItems->AddObject(text, GetItems()->GetObject(index));
    else
        FDisabledItems->Delete(FDisabledItems->IndexOf(text));
    for (int i = 0; i < Count(); ++i)
        if (GetItems()->Get(i) == text) RepaintItem(i);
}

void TqelCustomCheckListBox::ClearStates() {
    FCheckedItems->Clear();
    FDisabledItems->Clear();
    // Single-check mode also drops the selection.
    if (!FOptions.Contains(chMultiSelect)) SetItemIndex(-1);
    Invalidate();
}

void TqelCustomCheckListBox::RepaintChecked() {
    for (int i = 0; i < Count(); ++i)
        if (GetChecked(i)) RepaintItem(i);
}

void TqelCustomCheckListBox::RepaintItem(int index) {
    // Rows above the top item, or below the client area, are not visible and are skipped.
    // UpdateWindow paints the invalidated row at once.
    if (!HandleAllocated() || index < GetTopIndex() || index >= Count()) return;
    TRect r = ItemRect(index);
    if (r.IsEmpty() || r.Top >= GetClientHeight()) return;
    InvalidateRect(GetHandle(), &r, false);
    UpdateWindow(GetHandle());
}

// -- toggling

void TqelCustomCheckListBox::Toggle(int index) {
    // Disabled items and indexes out of range are ignored.
    if (index < 0 || index >= Count() || GetDisabled(index)) return;
    SetChecked(index, !GetChecked(index));
}

void TqelCustomCheckListBox::CheckOnly(int index) {
    if (index < 0 || index >= Count() || GetDisabled(index)) return;
    std::string text = GetItems()->Get(index);
    // Other texts are removed without OnCheck. If the item's text was already checked, SetChecked
    // returns early and no event fires.
    for (int i = FCheckedItems->Count() - 1; i >= 0; --i)
        if (FCheckedItems->Get(i) != text) FCheckedItems->Delete(i);
    Invalidate();
    SetChecked(index, true);
}

void TqelCustomCheckListBox::ClickToggle(int index, TShiftState shift, TPoint pt) {
    if (index < 0 || index >= Count() || GetDisabled(index)) return;
    // In glyph-click mode the point has to fall inside the item's glyph cell.
    if (FOptions.Contains(chClickGlyph) && !PtInRect(GlyphRectOf(ItemRect(index)), pt)) return;
    if (!FOptions.Contains(chMultiSelect)) {
        CheckOnly(index);
        return;
    }
    // Extended clicks toggle every selected item and deselect all but the clicked one. With
    // chShiftRange this happens only while Shift is held.
    if (FOptions.Contains(chExtendedSelect) &&
        (!FOptions.Contains(chShiftRange) || shift.Contains(ssShift)) && GetMultiSelect()) {
        for (int i = 0; i < Count(); ++i)
            if (GetSelected(i)) {
                Toggle(i);
                if (i != index) SetSelected(i, false);
            }
        return;
    }
    Toggle(index);
}

void TqelCustomCheckListBox::KeyDown(uint16_t& key, TShiftState shift) {
    TqelCustomSyncListBox::KeyDown(key, shift);
    // The base key handling has run first, so the current item may already have moved.
    if (key != VK_SPACE || !FOptions.Contains(chSpaceKey)) return;
    int cur = GetItemIndex();
    // In extended mode the space key works like an extended click on the current item.
    if (FOptions.Contains(chMultiSelect) && FOptions.Contains(chExtendedSelect) &&
        (!FOptions.Contains(chShiftRange) || shift.Contains(ssShift)) && GetMultiSelect()) {
        for (int i = 0; i < Count(); ++i)
            if (GetSelected(i)) {
                Toggle(i);
                if (i != cur) SetSelected(i, false);
            }
        return;
    }
    // With no current item the first item is used. An empty list does nothing.
    if (cur < 0) cur = Count() > 0 ? 0 : -1;
    if (cur < 0) return;
    if (FOptions.Contains(chMultiSelect))
        Toggle(cur);
    else
        CheckOnly(cur);
}

void TqelCustomCheckListBox::KeyPress(char& key) {
    // Space toggles; it does not search for an item starting with a space.
    if (key == ' ' && FOptions.Contains(chSpaceKey)) {
        // The space is consumed, so it never starts an incremental search.
        key = 0;
        return;
    }
    TqelCustomSyncListBox::KeyPress(key);
}

// -- glyphs and drawing

void TqelCustomCheckListBox::PrepareGlyph() {
    // A glyph narrower than two pixels yields no cells, and DrawItem then draws no glyph.
    if (FGlyph->Empty() || FGlyph->GetWidth() < 2) {
        FCellW = FCellH = 0;
        FCache->SetSize(0, 0);
        Invalidate();
        return;
    }
    // The bitmap holds two cells side by side: the left one for checked and the right one for
    // unchecked. A 26x13 bitmap gives 13x13 cells.
    FCellW = FGlyph->GetWidth() / 2;
    FCellH = FGlyph->GetHeight();
    int w = 2 * FCellW, h = FCellH;
    // A 32-bit copy whatever the glyph's own format.
    TBitmap copy(w, h);
    copy.GetCanvas()->Draw(0, 0, FGlyph.get());
    uint32_t ground = ColorRefToPixel(ColorRef(GetColor()));
    uint32_t fore = ColorRefToPixel(ColorRef(FGlyphForeColor));
    uint32_t grey = ColorRefToPixel(ColorRef(clGrayText));
    // The cache is twice the glyph's height. The top half is the normal glyph and the bottom half
    // the greyed one, used for disabled items when they are grayed.
    FCache->SetSize(w, 2 * h);
    for (int y = 0; y < h; ++y) {
        auto* src = static_cast<uint32_t*>(copy.ScanLine(y));
        auto* top = static_cast<uint32_t*>(FCache->ScanLine(y));
        auto* bottom = static_cast<uint32_t*>(FCache->ScanLine(y + h));
        for (int x = 0; x < w; ++x) {
            // The top byte is masked off so it cannot affect the comparisons. Pixels equal to
            // 0x808080 take the list's color. Pixels equal to 0xFF00FF take GlyphForeColor in the
            // top half and clGrayText in the bottom half. Every other pixel is copied unchanged.
            uint32_t p = src[x] & 0xFFFFFF;
            if (p == 0x808080) p = ground;
            bool mark = p == 0xFF00FF;
            top[x] = mark ? fore : p;
            bottom[x] = mark ? grey : p;
        }
    }
    FCache->SetModified(true);
    Invalidate();
}

TRect TqelCustomCheckListBox::TextRectOf(const TRect& item) const {
    // The glyph column is one cell plus three spaces, taken from the glyph's side. With a cell of
    // 13 and a space of 2 it is 19 pixels. The clamp keeps the rectangle from inverting.
    int col = FCellW + 3 * FGlyphSpace;
    TRect r = item;
    if (FGlyphAlignH == gahLeft)
        r.Left = std::min(r.Left + col, r.Right);
    else
        r.Right = std::max(r.Right - col, r.Left);
    return r;
}

TRect TqelCustomCheckListBox::GlyphRectOf(const TRect& item) const {
    // Take a 20-high item at (0,0,200,20), a 13-pixel cell, a space of 2, centred and
    // left-aligned. That gives y=(0+20-13)/2=3 and x=4, so the glyph rectangle is (4,3,17,16).
    int y = FGlyphAlignV == gavBottom   ? item.Bottom - FCellH
            : FGlyphAlignV == gavCenter ? (item.Top + item.Bottom - FCellH) / 2
                                        : item.Top;
    int x = FGlyphAlignH == gahLeft ? item.Left + 2 * FGlyphSpace : item.Right - FCellW - 2 * FGlyphSpace;
    return {x, y, x + FCellW, y + FCellH};
}

UINT TqelCustomCheckListBox::TextFlags() const {
    UINT f = FAlignment == taRightJustify ? DT_RIGHT : FAlignment == taCenter ? DT_CENTER : DT_LEFT;
    // Ampersands are drawn literally and not turned into underlines.
    f |= DT_NOPREFIX;
    if (FExpandTabs) f |= DT_EXPANDTABS;
    if (FWordWrap) f |= DT_WORDBREAK;
    return f;
}

void TqelCustomCheckListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
    // Disabled items and the focus removed in CN_DRAWITEM are added back to the state. An
    // OnDrawItem handler then draws the whole row itself.
    if (index >= 0 && index < Count() && GetDisabled(index)) state.Include(odDisabled);
    if (FDrawFocused) state.Include(odFocused);
    if (FOnDrawItem) {
        FOnDrawItem(this, index, rect, state);
        return;
    }
    TCanvas* cv = Canvas();
    int w = rect.Width(), h = rect.Height();
    if (w <= 0 || h <= 0) return;
    // A row without an item, such as the focus row of an empty list, is only filled.
    if (index < 0 || index >= Count()) {
        cv->FillRect(rect);
        return;
    }
    bool selected = state.Contains(odSelected);
    bool disabled = state.Contains(odDisabled);
    bool checked = GetChecked(index);
    // The row is built in a bitmap, which is reused and resized only when the row size changes,
    // and then copied to the list in one BitBlt.
    if (FItemBitmap->GetWidth() != w || FItemBitmap->GetHeight() != h) FItemBitmap->SetSize(w, h);
    TCanvas* bc = FItemBitmap->GetCanvas();
    TRect local{0, 0, w, h};
    bc->GetBrush()->SetStyle(bsSolid);
    bc->GetBrush()->SetColor(GetColor());
    // The glyph column takes the list's color. The text area takes the canvas's current brush
    // color.
    bc->FillRect(local);
    TRect tr = TextRectOf(local);
    bc->GetBrush()->SetColor(cv->GetBrush()->GetColor());
    bc->FillRect(tr);
    bc->GetFont()->Assign(cv->GetFont());
    TColor textColor = cv->GetFont()->GetColor();
    // Selected rows keep the canvas font color. Checked rows take CheckedColor, and disabled rows
    // turn grey when DisabledItemsGrayed is on.
    if (checked && !selected)
        textColor = disabled && FDisabledItemsGrayed ? clGrayText : FCheckedColor;
    else if (!checked && !selected && disabled && FDisabledItemsGrayed)
        textColor = clGrayText;
    bc->GetFont()->SetColor(textColor);
    if (FCellW > 0 && FCellH > 0) {
        // The column picks checked or unchecked, and the row picks normal or greyed. A checked,
        // disabled, grayed item uses the cell at (0, FCellH).
        int cellX = checked ? 0 : FCellW;
        int cellY = disabled && FDisabledItemsGrayed ? FCellH : 0;
        TRect g = GlyphRectOf(local);
        BitBlt(bc->GetHandle(), g.Left, g.Top, FCellW, FCellH, FCache->GetCanvas()->GetHandle(), cellX, cellY,
               SRCCOPY);
    }
    // The text is inset by one space on each side, and its width never goes negative.
    TRect textBox{tr.Left + FGlyphSpace, tr.Top, std::max(tr.Right - FGlyphSpace, tr.Left + FGlyphSpace),
                  tr.Bottom};
    HDC dc = bc->GetHandle();
    HGDIOBJ oldFont = SelectObject(dc, bc->GetFont()->GetHandle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorRef(textColor));
    DrawText(dc, GetItems()->Get(index), &textBox, TextFlags());
    SelectObject(dc, oldFont);
    BitBlt(cv->GetHandle(), rect.Left, rect.Top, w, h, dc, 0, 0, SRCCOPY);
    // The focus rectangle is drawn on the list's canvas after the copy, around the text area only.
    if (FShowFocusRect && state.Contains(odFocused)) cv->DrawFocusRect(TextRectOf(rect));
}

void TqelCustomCheckListBox::MeasureItem(int index, int& height) {
    // The width is split between the columns, less the glyph cell and four spaces. A 300-wide
    // single-column list with a 13-pixel cell and a space of 2 measures text 300-13-8=279 wide.
    int width = GetColumns() != 0 ? (GetWidth() + GetColumns() - 3) / GetColumns() : GetWidth();
    width -= FCellW + 4 * FGlyphSpace;
    TRect r{0, 0, std::max(width, 1), 0};
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetFont()->GetHandle());
    std::string text = index >= 0 && index < Count() ? GetItems()->Get(index) : std::string();
    // Empty text is measured as a space, so the row still gets a line's height.
    DrawText(dc, text.empty() ? std::string(" ") : text, &r, TextFlags() | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // A row is never shorter than the glyph cell. OnMeasureItem may still change the height after
    // that.
    height = std::max(r.Height(), FCellH);
    if (FOnMeasureItem) FOnMeasureItem(this, index, height);
}

// -- life cycle and messages

void TqelCustomCheckListBox::Loaded() {
    TqelCustomSyncListBox::Loaded();
    // The order matters: the checked color and style come first, then the glyph cache, which
    // depends on the list's color. The states are checked against the now complete items, and then
    // the first checked item is selected.
    if (FCheckedColorChange) FCheckedColor = GetFont()->GetColor();
    UpdateStyle();
    PrepareGlyph();
    ValidateLoadedStates();
    for (int i = 0; i < Count(); ++i)
        if (GetChecked(i)) {
            SetItemIndex(i);
            break;
        }
}

void TqelCustomCheckListBox::DestroyWnd() {
    // FRecreating keeps LB_RESETCONTENT from clearing the states while the window is rebuilt.
    FSavedItemIndex = GetItemIndex();
    FRecreating = true;
    TqelCustomSyncListBox::DestroyWnd();
}

void TqelCustomCheckListBox::CreateWnd() {
    TqelCustomSyncListBox::CreateWnd();
    if (FRecreating) {
        FRecreating = false;
        // The saved index is restored when it is still in range. In multi-check mode the visible
        // checked rows are repainted.
        if (FSavedItemIndex >= 0 && FSavedItemIndex < Count()) SetItemIndex(FSavedItemIndex);
        if (FOptions.Contains(chMultiSelect))
            for (int i = GetTopIndex(); i < Count(); ++i)
                if (GetChecked(i)) RepaintItem(i);
    }
}

void TqelCustomCheckListBox::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CN_DRAWITEM: {
        // The platform binds the canvas and draws; the focus rectangle goes round the text here, and a
        // selection is shown only with ShowSelectedItem.
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
        if (!dis) return;
        // A copy is changed, so the caller's structure keeps its flags. The focus bit goes to
        // DrawItem through FDrawFocused instead, and the selected bit is dropped when
        // ShowSelectedItem is off.
        DRAWITEMSTRUCT copy = *dis;
        FDrawFocused = (copy.itemState & ODS_FOCUS) != 0;
        copy.itemState &= ~static_cast<UINT>(ODS_FOCUS);
        if (!FShowSelectedItem) copy.itemState &= ~static_cast<UINT>(ODS_SELECTED);
        TMessage inner = m;
        inner.LParam = reinterpret_cast<intptr_t>(&copy);
        TqelCustomSyncListBox::Dispatch(inner);
        FDrawFocused = false;
        m.Result = inner.Result;
        return;
    }
    case WM_LBUTTONUP: {
        // The base handler runs first, so the selection is updated before any toggling.
        TqelCustomSyncListBox::Dispatch(m);
        if (FOptions.Contains(chClick) || FOptions.Contains(chClickGlyph)) {
            TPoint p = LParamToPoint(m.LParam);
            int i = ItemAtPos(p, true);
            // A negative index means no item under the point. The Shift state is taken from the
            // message, not from the keyboard.
            if (i >= 0) ClickToggle(i, (m.WParam & MK_SHIFT) ? TShiftState{ssShift} : TShiftState{}, p);
        }
        return;
    }
    case WM_LBUTTONDBLCLK: {
        TqelCustomSyncListBox::Dispatch(m);
        if (FOptions.Contains(chDblClick)) {
            TPoint p = LParamToPoint(m.LParam);
            int i = ItemAtPos(p, true);
            if (i >= 0) ClickToggle(i, (m.WParam & MK_SHIFT) ? TShiftState{ssShift} : TShiftState{}, p);
        }
        return;
    }
    case LB_DELETESTRING: {
        // The states belong to the text, so they are removed only when no other item has that
        // text. With "a", "b", "a", deleting index 0 leaves the other "a" checked.
        int i = static_cast<int>(static_cast<intptr_t>(m.WParam));
        if (i >= 0 && i < Count()) {
            std::string text = GetItems()->Get(i);
            // The state belongs to the text: it goes only with the last item of that text.
            bool twin = false;
            for (int k = 0; k < Count() && !twin; ++k) twin = k != i && GetItems()->Get(k) == text;
            if (!twin) {
                int c = FCheckedItems->IndexOf(text);
                if (c >= 0) FCheckedItems->Delete(c);
                int d = FDisabledItems->IndexOf(text);
                if (d >= 0) FDisabledItems->Delete(d);
            }
        }
        break;
    }
    case LB_RESETCONTENT:
        // A reset clears the states, except during recreation or loading.
        if (!FRecreating && !IsLoading()) {
            FCheckedItems->Clear();
            FDisabledItems->Clear();
        }
        break;
    case CM_FONTCHANGED:
        TqelCustomSyncListBox::Dispatch(m);
        // The checked color keeps following the font, but not during loading, where Loaded copies
        // it.
        if (FCheckedColorChange && !IsLoading()) SetCheckedColor(GetFont()->GetColor());
        return;
    case CM_COLORCHANGED:
        TqelCustomSyncListBox::Dispatch(m);
        // Glyph pixels are mapped to the list's color, so a new color rebuilds the cache.
        PrepareGlyph();
        return;
    default: break;
    }
    TqelCustomSyncListBox::Dispatch(m);
}

} // namespace qel
