#pragma once
// Images for the items of ordinary menus: each collection item links a menu item to an image of a list
// for its unchecked state and one for its checked state. The pictures go onto the item's native menu
// row (SetMenuItemBitmaps), where the custom menu windows and the menu toolbar's buttons find them.
//
//   auto* images = new TqelMenuImages(form);
//   images->SetImageList(imageList);
//   TqelMenuImageItem* i = images->GetItems()->Add();
//   i->SetMenuItem(saveItem);
//   i->SetImageIndex(3);            // unchecked
//   i->SetImageIndexChecked(4);     // checked (-1: the unchecked picture)
#include <memory>
#include <string>

#include "platform/controls/menus.h"
#include "platform/core/collection.h"
#include "platform/graphics/imagelist.h"

namespace qel {

class TqelMenuImages;
class TBitmap;

class TqelMenuImageItem : public TCollectionItem {
    QEL_CLASS(TqelMenuImageItem, TCollectionItem)
    explicit TqelMenuImageItem(TCollection* collection = nullptr);
    ~TqelMenuImageItem() override;

    TMenuItem* GetMenuItem() const { return FMenuItem; }
    void SetMenuItem(TMenuItem* value);
    int GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    int GetImageIndexChecked() const { return FImageIndexChecked; }
    void SetImageIndexChecked(int value);

    // The linked menu item's name ("" without a link: the class name).
    std::string GetDisplayName() const override;
    void Assign(TPersistent* source) override;

    TqelMenuImages* MenuImages() const;
    // The pictures this item made (nullptr when none); the native row shows their handles.
    TBitmap* UncheckedBitmap() const { return FUnchecked.get(); }
    TBitmap* CheckedBitmap() const { return FChecked.get(); }

private:
    friend class TqelMenuImages;
    // Puts the pictures onto the linked row (or takes this item's pictures off it when the component
    // cannot apply them).
    void Apply();
    // Takes this item's pictures off the linked row (only when the row still shows them) and frees them.
    void Detach();
    // The menu item is going: forget it without touching its row.
    void MenuItemFreed();

    TMenuItem* FMenuItem = nullptr;
    int FImageIndex = -1;
    int FImageIndexChecked = -1;
    std::unique_ptr<TBitmap> FUnchecked, FChecked;
};

class TqelMenuImageItems : public TOwnedCollection {
    QEL_CLASS(TqelMenuImageItems, TOwnedCollection)
    explicit TqelMenuImageItems(TqelMenuImages* owner = nullptr);
    TqelMenuImageItem* Add() { return AddAs<TqelMenuImageItem>(); }
    TqelMenuImageItem* Items(int index) const { return ItemAs<TqelMenuImageItem>(index); }
    TqelMenuImages* MenuImages() const { return FMenuImages; }

protected:
    void Update(TCollectionItem* item) override;

private:
    TqelMenuImages* FMenuImages;
};

class TqelMenuImages : public TComponent {
    QEL_CLASS(TqelMenuImages, TComponent)
    explicit TqelMenuImages(TComponent* owner);
    ~TqelMenuImages() override;

    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool value);
    TCustomImageList* GetImageList() const { return FImageList; }
    void SetImageList(TCustomImageList* value);
    TqelMenuImageItems* GetItems() const { return FItems.get(); }
    void SetItems(TqelMenuImageItems* value) { FItems->Assign(value); }

    // Applies every item (or only `item`) to its menu row.
    void Apply(TqelMenuImageItem* item = nullptr);

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;

private:
    friend class TqelMenuImageItem;
    void ImageListChange(TObject* sender);
    bool CanApply() const;

    bool FEnabled = true;
    TCustomImageList* FImageList = nullptr;
    std::unique_ptr<TqelMenuImageItems> FItems;
    TChangeLink FImageChangeLink;
    bool FDestroying = false;
};

} // namespace qel
