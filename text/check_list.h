#pragma once
// List boxes that mirror a partner and print their items, and the check list box: items with a check
// mark drawn from a two-cell glyph (a built-in tick, cross or diamond, or a bitmap of one's own),
// disabled items, a colour for checked items, one-of-many or many-of-many checking, wrapped items.
//
//   auto* list = new TqelCheckListBox(form);
//   list->SetParent(form);
//   list->GetItems()->SetCommaText("Bread,Milk,Eggs");
//   list->SetChecked(1, true);                            // "Milk" is in CheckedItems now
//   list->SetOnCheck([](TObject*, int index, bool& value) { if (index == 2) value = false; });
//
// Check states are kept by text: items with equal texts are checked together, and the states survive
// re-sorting and window recreation.
#include <memory>

#include "platform/controls/listbox.h"

namespace qel {

QEL_ENUM(TListSyncOption, lsHScroll, lsVScroll, lsClick, lsSelItem, lsTopIndex)
using TListSyncOptions = Set<TListSyncOption>;

// A list box that sends its scrolling, selection, caret and top item on to a partner, and prints its
// items when the Print Screen key is released.
class TqelCustomSyncListBox : public TCustomListBox {
    QEL_CLASS(TqelCustomSyncListBox, TCustomListBox)
    explicit TqelCustomSyncListBox(TComponent* owner);
    ~TqelCustomSyncListBox() override;

    TqelCustomSyncListBox* GetSyncControl() const { return FSyncControl; }
    // Never itself; cleared when the partner goes away.
    void SetSyncControl(TqelCustomSyncListBox* v);
    TListSyncOptions GetSyncOptions() const { return FSyncOptions; }
    void SetSyncOptions(TListSyncOptions v) { FSyncOptions = v; }
    uint16_t GetScrollWidth() const { return FScrollWidth; }
    // A non-zero extent turns the columns off.
    void SetScrollWidth(uint16_t v);
    bool GetPrinting() const { return FPrinting; }
    void SetPrinting(bool v) { FPrinting = v; }
    uint8_t GetPrintIndent() const { return FPrintIndent; }
    void SetPrintIndent(uint8_t v) { FPrintIndent = v; }
    uint8_t GetPrintLines() const { return FPrintLines; }
    void SetPrintLines(uint8_t v) { FPrintLines = v; }
    // Prints every item on the program's printer, PrintLines to a page (0 counts as 1). The cursor comes
    // back and the job is dropped when printing fails; the error is raised again.
    void PrintItems();
    // True while the partner is sending it something.
    bool Syncing() const { return FSyncing; }

    void Dispatch(TMessage& message) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void CreateWnd() override;
    void Click() override;
    // Sends a message on to the partner, which does not echo it back.
    void Forward(uint32_t msg, uintptr_t wParam, intptr_t lParam);

    TqelCustomSyncListBox* FSyncControl = nullptr;
    TListSyncOptions FSyncOptions{lsHScroll, lsVScroll, lsClick, lsSelItem, lsTopIndex};
    uint16_t FScrollWidth = 0;
    bool FPrinting = true;
    uint8_t FPrintIndent = 5;
    uint8_t FPrintLines = 60;
    bool FSyncing = false;
    bool FHandling = false;
};

QEL_ENUM(TqelGlyphAlignH, gahLeft, gahRight)
QEL_ENUM(TqelGlyphAlignV, gavBottom, gavCenter, gavTop)
QEL_ENUM(TqelCheckStyle, csTickSunken, csTickFlat, csTickRaised, csTickTransparent, csTick3D, csCrossSunken,
         csCrossFlat, csCrossRaised, csCrossTransparent, csCross3D, csDiamondSunken, csDiamondFlat,
         csDiamondRaised, csDiamond3D, csCustom, csTickFlatWindows)
QEL_ENUM(TCheckOption, chClick, chClickGlyph, chDblClick, chSpaceKey, chShiftRange, chExtendedSelect,
         chMultiSelect)
using TqelCheckOptions = Set<TCheckOption>;
using TqelCheckNotifyEvent = TEvent<void(TObject* Sender, int Index, bool& Value)>;

// The bitmap resource of a built-in style ("" for csCustom).
const char* QelCheckStyleResource(TqelCheckStyle style);

class TqelCustomCheckListBox : public TqelCustomSyncListBox {
    QEL_CLASS(TqelCustomCheckListBox, TqelCustomSyncListBox)
    explicit TqelCustomCheckListBox(TComponent* owner);
    ~TqelCustomCheckListBox() override;

    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    TColor GetCheckedColor() const { return FCheckedColor; }
    void SetCheckedColor(TColor v);
    bool GetCheckedColorChange() const { return FCheckedColorChange; }
    void SetCheckedColorChange(bool v);
    TStrings* GetCheckedItems() const { return FCheckedItems.get(); }
    // Every text must be an item ("Value does not exist in Items", nothing changes); without
    // chMultiSelect only the first is kept. While loading, the check waits for the end of loading.
    void SetCheckedItems(TStrings* v);
    TStrings* GetDisabledItems() const { return FDisabledItems.get(); }
    void SetDisabledItems(TStrings* v);
    bool GetDisabledItemsGrayed() const { return FDisabledItemsGrayed; }
    void SetDisabledItemsGrayed(bool v);
    bool GetExpandTabs() const { return FExpandTabs; }
    void SetExpandTabs(bool v);
    TBitmap* GetGlyph() const { return FGlyph.get(); }
    // A bitmap of one's own makes the style csCustom.
    void SetGlyph(TBitmap* v);
    bool IsGlyphStored() const { return FGlyphStyle == csCustom; }
    TqelGlyphAlignH GetGlyphAlignH() const { return FGlyphAlignH; }
    void SetGlyphAlignH(TqelGlyphAlignH v);
    TqelGlyphAlignV GetGlyphAlignV() const { return FGlyphAlignV; }
    void SetGlyphAlignV(TqelGlyphAlignV v);
    TColor GetGlyphForeColor() const { return FGlyphForeColor; }
    void SetGlyphForeColor(TColor v);
    int GetGlyphSpace() const { return FGlyphSpace; }
    // 1..10 (clamped).
    void SetGlyphSpace(int v);
    TqelCheckStyle GetGlyphStyle() const { return FGlyphStyle; }
    void SetGlyphStyle(TqelCheckStyle v);
    TqelCheckOptions GetOptions() const { return FOptions; }
    void SetOptions(TqelCheckOptions v);
    bool GetWordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v);
    bool GetShowSelectedItem() const { return FShowSelectedItem; }
    void SetShowSelectedItem(bool v);
    bool GetShowFocusRect() const { return FShowFocusRect; }
    void SetShowFocusRect(bool v);
    void SetColumnsProp(int v);

    bool GetChecked(int index) const;
    void SetChecked(int index, bool value);
    bool GetDisabled(int index) const;
    void SetDisabled(int index, bool value);
    void ClearStates();
    virtual void RepaintChecked();
    virtual void RepaintItem(int index);

    // Geometry of an item (client coordinates): where the text and the glyph go.
    TRect TextRectOf(const TRect& item) const;
    TRect GlyphRectOf(const TRect& item) const;
    TSize CellSize() const { return {FCellW, FCellH}; }
    // The prepared glyphs: two cells wide (checked, unchecked), two rows (GlyphForeColor, clGrayText).
    TBitmap* GlyphCache() const { return FCache.get(); }

    void Dispatch(TMessage& message) override;
    QEL_EVENT(TqelCheckNotifyEvent, OnCheck)

protected:
    void DrawItem(int index, TRect rect, TOwnerDrawState state) override;
    void MeasureItem(int index, int& height) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void Loaded() override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void PrepareGlyph();
    void GlyphChanged(TObject* sender);
    void UpdateStyle();
    // Toggles after a click at `pt` on `index`.
    void ClickToggle(int index, TShiftState shift, TPoint pt);
    void Toggle(int index);
    // Only `index` checked (one-of-many lists).
    void CheckOnly(int index);
    // Validates and stores a list of texts (checked or disabled).
    void StoreStates(TStringList* target, TStrings* source, bool onlyFirst);
    void ValidateLoadedStates();
    UINT TextFlags() const;

    TAlignment FAlignment = taLeftJustify;
    TColor FCheckedColor = clWindowText;
    bool FCheckedColorChange = true;
    std::unique_ptr<TStringList> FCheckedItems;
    std::unique_ptr<TStringList> FDisabledItems;
    bool FDisabledItemsGrayed = true;
    bool FExpandTabs = false;
    std::unique_ptr<TBitmap> FGlyph;
    TqelGlyphAlignH FGlyphAlignH = gahLeft;
    TqelGlyphAlignV FGlyphAlignV = gavCenter;
    TColor FGlyphForeColor = clBlack;
    int FGlyphSpace = 2;
    TqelCheckStyle FGlyphStyle = csTickSunken;
    TqelCheckOptions FOptions{chClick, chSpaceKey, chMultiSelect};
    bool FWordWrap = false;
    bool FShowSelectedItem = true;
    bool FShowFocusRect = true;
    std::unique_ptr<TBitmap> FCache;
    int FCellW = 0, FCellH = 0;
    std::unique_ptr<TBitmap> FItemBitmap;
    int FSavedItemIndex = -1;
    bool FRecreating = false;
    bool FStyleSetting = false;
    bool FDrawFocused = false; // the item being drawn has the focus
};

class TqelCheckListBox : public TqelCustomCheckListBox {
    QEL_CLASS(TqelCheckListBox, TqelCustomCheckListBox)
    using TqelCustomCheckListBox::TqelCustomCheckListBox;
};

} // namespace qel
