/*
 * Declares the button list's item, its owned item collection, a font highlight and the list
 * control that holds them all. The control owns the collection, a tile background and two
 * highlights through unique pointers, and the setters for these copy the given object with Assign
 * rather than taking it over. Items and the collection each keep a way back to the list, and the
 * list and its parts are friends both ways so layout can write an item's rectangles and the parts
 * can reach protected list members. Scroll, drag and hover state lives in the control, readable
 * from outside for tests and descendants.
 */
#pragma once
// The button list: a vertical list of large or small icons with captions on a tiled or gradient
// background. The item under the mouse is highlighted, a click selects it, two arrows scroll one item at
// a time; items are dragged to reorder them or moved and copied between lists, renamed in place and
// deleted. Lists of one group keep one selection among them, also across the pages of a button bar.
//
//   auto* list = new TqelButtonList(form);
//   list->SetParent(page);                    // on a bar page it fills the page
//   list->SetLargeImages(icons);
//   auto* item = list->GetItems()->AddItem();
//   item->SetCaption("Grids");
//   item->SetImageIndex(3);
#include <memory>
#include <string>

#include "buttons/button_bar.h"
#include "foundation/tile_back.h"
#include "platform/controls/forms.h"
#include "platform/core/collection.h"

namespace qel {

// Declared ahead because the item, the collection, the highlight and the event types all name the
// list before its class body.
class TqelCustomButtonList;

// The option set below is built over TqelButtonListOption, and a new list starts with
// qblAcceptItems, qblAllowDrag and qblWordWrap set.
QEL_ENUM(TqelButtonListViewStyle, qbvIcon, qbvSmallIcon)
QEL_ENUM(TqelScrollButtonStyle, qsbDefault, qsbFlat, qsbRect)
QEL_ENUM(TqelButtonListOption, qblAccelChars, qblAcceptItems, qblAllowDrag, qblInplaceEdit, qblKeepSelected,
         qblWordWrap, qblFlyoutHints, qblHideAccelChars, qblAllowDragCopy, qblAllowDelete, qblConfirmDelete,
         qblAcceptDroppedFiles, qblHideCaptions)
using TqelButtonListOptions = Set<TqelButtonListOption>;

// One entry of the list: a caption, an enabled flag, an image index, a linked component, two sound
// indexes, a tag, a data value and an optional action, plus the rectangles the list's last layout
// gave its icon and caption.
class TqelButtonListItem : public TCollectionItem {
    QEL_CLASS(TqelButtonListItem, TCollectionItem)
    explicit TqelButtonListItem(TCollection* collection = nullptr);
    ~TqelButtonListItem() override;

    const std::string& GetCaption() const { return FCaption; }
    void SetCaption(const std::string& value);
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool value);
    int GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    TComponent* GetLink() const { return FLink; }
    void SetLink(TComponent* value);
    // Both sound indexes start at -1; handed to PlaySoundOf, a negative index plays nothing.
    int GetSoundOver() const { return FSoundOver; }
    void SetSoundOver(int value) { FSoundOver = value; }
    int GetSoundDown() const { return FSoundDown; }
    void SetSoundDown(int value) { FSoundDown = value; }
    int GetTag() const { return FTag; }
    void SetTag(int value) { FTag = value; }
    // FData is intptr_t, wide enough to carry a pointer cast to an integer.
    intptr_t GetData() const { return FData; }
    void SetData(intptr_t value) { FData = value; }
    TBasicAction* GetAction() const { return FAction; }
    void SetAction(TBasicAction* value);

    // The caption doubles as the display name, so an empty caption gives an empty name.
    std::string GetDisplayName() const override { return FCaption; }
    void Assign(TPersistent* source) override;
    TqelCustomButtonList* List() const;
    // Where the last layout put the icon and the caption (client coordinates of the scrolled list).
    TRect IconRect() const { return FIconRect; }
    TRect CaptionRect() const { return FCaptionRect; }
    // False while an action is set, so a linked item's caption is not written out with it.
    bool IsCaptionStored() const { return !FAction; }

private:
    // Lets the list reach the private members, such as the layout rectangles and ActionChanged.
    friend class TqelCustomButtonList;
    void ActionChanged(TObject* sender);
    std::string FCaption;
    bool FEnabled = true;
    int FImageIndex = -1;
    TComponent* FLink = nullptr;
    int FSoundOver = -1;
    int FSoundDown = -1;
    int FTag = 0;
    intptr_t FData = 0;
    TBasicAction* FAction = nullptr;
    TRect FIconRect, FCaptionRect;
};

// Holds its list in FList; the typed accessors cast the base collection's items, so they rely on
// every item in it being a TqelButtonListItem.
class TqelButtonListItems : public TOwnedCollection {
    QEL_CLASS(TqelButtonListItems, TOwnedCollection)
    explicit TqelButtonListItems(TqelCustomButtonList* list);
    TqelButtonListItem* Item(int index) const { return static_cast<TqelButtonListItem*>(Items(index)); }
    TqelButtonListItem* AddItem() { return static_cast<TqelButtonListItem*>(Add()); }
    TqelButtonListItem* InsertItem(int index) { return static_cast<TqelButtonListItem*>(Insert(index)); }
    TqelCustomButtonList* List() const { return FList; }

protected:
    // Change hook the base collection calls when its items change.
    void Update(TCollectionItem* item) override;

private:
    TqelCustomButtonList* FList;
};

// A font color and an underline flag; FList points back to a list and may be null, as the
// constructor's default shows.
class TqelSimpleFontHighlight : public TPersistent {
    QEL_CLASS(TqelSimpleFontHighlight, TPersistent)
    explicit TqelSimpleFontHighlight(TqelCustomButtonList* list = nullptr) : FList(list) {}
    TColor GetFontColor() const { return FFontColor; }
    void SetFontColor(TColor value);
    bool GetUnderline() const { return FUnderline; }
    void SetUnderline(bool value);
    void Assign(TPersistent* source) override;
    TPersistent* GetOwner() const override;

private:
    TqelCustomButtonList* FList;
    // Starts as clNone with the underline off.
    TColor FFontColor = clNone;
    bool FUnderline = false;
};

using TqelButtonListItemNotifyEvent = TEvent<void(TObject* Sender, TqelButtonListItem* Item)>;
using TqelButtonListMoveItemEvent =
    TEvent<void(TObject* Sender, TqelButtonListItem* Item, TqelCustomButtonList* Source,
                TqelCustomButtonList* Dest, int SourceIndex, int DestIndex, bool& Accept)>;
using TqelButtonListItemRenameEvent =
    TEvent<void(TObject* Sender, TqelButtonListItem* Item, std::string& NewCaption)>;

// The list control itself; drawing and item transfer go through the virtual hooks below, so a
// descendant can change them without touching mouse and drag handling.
class TqelCustomButtonList : public TCustomControl {
    QEL_CLASS(TqelCustomButtonList, TCustomControl)
    explicit TqelCustomButtonList(TComponent* owner);
    ~TqelCustomButtonList() override;

    TqelButtonListItems* GetItems() const { return FItems.get(); }
    // The setters of items, background and highlights copy the argument's content with Assign; the
    // list keeps its own objects, so the caller still owns whatever it passed in.
    void SetItems(TqelButtonListItems* value) { FItems->Assign(value); }
    TCustomImageList* GetLargeImages() const { return FLargeImages; }
    void SetLargeImages(TCustomImageList* value);
    TCustomImageList* GetSmallImages() const { return FSmallImages; }
    void SetSmallImages(TCustomImageList* value);
    TqelButtonListViewStyle GetViewStyle() const { return FViewStyle; }
    void SetViewStyle(TqelButtonListViewStyle value);
    TqelButtonListOptions GetOptions() const { return FOptions; }
    void SetOptions(TqelButtonListOptions value);
    int GetItemSpace() const { return FItemSpace; }
    void SetItemSpace(int value);
    int GetSelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(int value);
    int GetGroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value);
    TqelTileBack* GetBackground() const { return FBackground.get(); }
    void SetBackground(TqelTileBack* value) { FBackground->Assign(value); }
    TqelSimpleFontHighlight* GetHighlightActive() const { return FHighlightActive.get(); }
    void SetHighlightActive(TqelSimpleFontHighlight* value) { FHighlightActive->Assign(value); }
    TqelSimpleFontHighlight* GetHighlightSelected() const { return FHighlightSelected.get(); }
    void SetHighlightSelected(TqelSimpleFontHighlight* value) { FHighlightSelected->Assign(value); }
    TColor GetFrameTopColor() const { return FFrameTopColor; }
    void SetFrameTopColor(TColor value);
    TColor GetFrameBottomColor() const { return FFrameBottomColor; }
    void SetFrameBottomColor(TColor value);
    TColor GetDragLineColor() const { return FDragLineColor; }
    void SetDragLineColor(TColor value) { FDragLineColor = value; }
    TqelScrollButtonStyle GetScrollButtonStyle() const { return FScrollButtonStyle; }
    void SetScrollButtonStyle(TqelScrollButtonStyle value);
    TComponent* GetSoundList() const { return FSoundList; }
    void SetSoundList(TComponent* value);

    // State for tests and descendants.
    int TopIndex() const { return FTopIndex; }
    int ActiveIndex() const { return FActiveIndex; }
    // Unlike the other state accessors, the active index can also be set from outside.
    void SetActiveIndex(int value);
    int PressedIndex() const { return FPressedIndex; }
    int DropIndex() const { return FDropIndex; }
    int DropLineY() const { return FDropLineY; }
    bool CanScrollUp() const { return FCanScrollUp; }
    bool CanScrollDown() const { return FCanScrollDown; }
    TRect UpRect() const { return FUpRect; }
    TRect DownRect() const { return FDownRect; }
    bool CopyMode() const { return FCopyMode; }
    bool Editing() const { return FEditing; }
    TTimer* ScrollTimer() const { return FScrollTimer; }
    TCustomImageList* ImageList() const { return FImageList; }

    // The full layout of all items.
    void Rebuild();
    void SetTopIndex(int value);
    void ScrollStep(bool up);
    void MakeVisible(int index, bool partly);
    // The item whose icon or caption holds `p`, or -1.
    int ItemAt(TPoint p) const;
    // The insertion index for a vertical position during a drag (-1 over an item or outside), and the
    // marker's position for it.
    int DropIndexAt(int y, int& lineY) const;

    void Invalidate() override;
    void SetBounds(int left, int top, int width, int height) override;
    void SetParent(TWinControl* parent) override;
    void Loaded() override;
    void Dispatch(TMessage& message) override;
    void DragOver(TObject* source, int x, int y, TDragState state, bool& accept) override;
    void DragDrop(TObject* source, int x, int y) override;
    void DblClick() override;

    // Move, copy and delete events get the item, both lists, both indexes and an Accept flag by
    // reference; the rename event passes the new caption by reference so a handler can change it.
    QEL_EVENT(TqelButtonListItemNotifyEvent, OnActivateItem)
    QEL_EVENT(TqelButtonListItemNotifyEvent, OnSelectItem)
    QEL_EVENT(TqelButtonListItemNotifyEvent, OnUnselectItem)
    QEL_EVENT(TqelButtonListItemNotifyEvent, OnClickItem)
    QEL_EVENT(TqelButtonListItemNotifyEvent, OnDblClickItem)
    QEL_EVENT(TqelButtonListItemNotifyEvent, AfterCopyItem)
    QEL_EVENT(TqelButtonListMoveItemEvent, OnCopyItem)
    QEL_EVENT(TqelButtonListMoveItemEvent, OnMoveItem)
    QEL_EVENT(TqelButtonListMoveItemEvent, OnDeleteItem)
    QEL_EVENT(TqelButtonListItemRenameEvent, OnRenameItem)

protected:
    // The item and the collection may call the protected members below.
    friend class TqelButtonListItem;
    friend class TqelButtonListItems;
    void Paint() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void DoEndDrag(TObject* target, int x, int y) override;
    void Notification(TComponent* component, TOperation operation) override;

    // Virtual drawing and transfer hooks; a descendant can replace any of them.
    virtual void DrawItemIcon(TCanvas* canvas, int index, const TRect& rect, bool selected, bool active);
    // Draws, or with DT_CALCRECT in `flags` measures, an item's caption.
    virtual void DrawItemCaption(TCanvas* canvas, int index, TRect& rect, bool selected, bool active,
                                 UINT flags);
    virtual void DrawScrollButton(TCanvas* canvas, bool up, bool pressed);
    virtual void DrawDropLine(TCanvas* canvas, int y, const TRect& inner);
    virtual void MoveItem(TqelButtonListItem* item, int target, TqelCustomButtonList* source);
    virtual void CopyItem(TqelButtonListItem* item, int target, TqelCustomButtonList* source);

public:
    // Deleting and in-place renaming are public, so code outside the list can start them.
    virtual void DeleteItem(TqelButtonListItem* item);
    virtual void EditItemCaption(int index);

protected:
    void UpdateScrollState();
    void NotifyGroup();
    void ResetDrag();
    void StartScrollTimer(unsigned interval);
    void ScrollTimerTick(TObject* sender);
    void ImagesChanged(TObject* sender);
    void BackgroundChanged(TObject* sender);
    void SimulateClick(int index);
    int ItemBottom(int index) const;
    TRect InnerRect() const;

    // Owned parts, destroyed together with the list.
    std::unique_ptr<TqelButtonListItems> FItems;
    std::unique_ptr<TqelTileBack> FBackground;
    std::unique_ptr<TqelSimpleFontHighlight> FHighlightActive, FHighlightSelected;
    // One change link for each image list, the large one and the small one.
    std::unique_ptr<TChangeLink> FLargeLink, FSmallLink;
    TCustomImageList* FLargeImages = nullptr;
    TCustomImageList* FSmallImages = nullptr;
    TCustomImageList* FImageList = nullptr;
    TComponent* FSoundList = nullptr;
    TTimer* FScrollTimer = nullptr;
    TqelButtonListViewStyle FViewStyle = qbvIcon;
    // Accepting items, dragging and word wrap are on for a new list; every other option starts
    // off.
    TqelButtonListOptions FOptions{qblAcceptItems, qblAllowDrag, qblWordWrap};
    TqelScrollButtonStyle FScrollButtonStyle = qsbDefault;
    TColor FFrameTopColor = clBtnFace;
    TColor FFrameBottomColor = clBlack;
    TColor FDragLineColor = clBlack;
    UINT FTextFlags = 0;
    // FItemSpace starts at 5.
    int FItemSpace = 5;
    // These indexes start at -1, the value ItemAt and DropIndexAt give for no item; FTopIndex
    // alone starts at 0.
    int FSelectedIndex = -1;
    int FGroupIndex = 0;
    int FTopIndex = 0;
    int FActiveIndex = -1;
    int FPressedIndex = -1;
    int FDropIndex = -1;
    int FDropLineY = -1;
    TRect FUpRect, FDownRect;
    TPoint FDownPoint;
    bool FCanScrollUp = false, FCanScrollDown = false;
    bool FUpPressed = false, FDownPressed = false;
    bool FDragStarted = false;
    bool FCopyMode = false;
    bool FEditing = false;
    bool FSettingActive = false;
    bool FSettingSelected = false;
};

// The concrete list adds nothing and takes the base constructor unchanged.
class TqelButtonList : public TqelCustomButtonList {
    QEL_CLASS(TqelButtonList, TqelCustomButtonList)
    using TqelCustomButtonList::TqelCustomButtonList;
};

} // namespace qel
