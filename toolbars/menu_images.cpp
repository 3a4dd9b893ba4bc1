// Images for the items of ordinary menus (see menu_images.h).
#include "toolbars/menu_images.h"

#include "platform/controls/forms.h"
#include "platform/controls/menuhandles.h"
#include "platform/graphics/bitmap.h"
#include "toolbars/popup_menu.h"

namespace qel {

// ---- TqelMenuImageItem ----------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelMenuImageItem, [](auto& c) {
    using C = TqelMenuImageItem;
    // Without a Default, the link is written to the form file whenever it is set.
    c.Property("MenuItem", &C::GetMenuItem, &C::SetMenuItem);
    // -1 is the default and is left out of form files; Apply turns any index below 0 or past the
    // list's end into no picture.
    c.Property("ImageIndex", &C::GetImageIndex, &C::SetImageIndex).Default(-1);
    c.Property("ImageIndexChecked", &C::GetImageIndexChecked, &C::SetImageIndexChecked).Default(-1);
})

TqelMenuImageItem::TqelMenuImageItem(TCollection* collection) : TCollectionItem(collection) {}

// Takes this entry's pictures off its row if the row still shows them, and frees them.
// TqelMenuImages' destructor relies on this when it resets its items.
TqelMenuImageItem::~TqelMenuImageItem() {
    Detach();
}

// Returns nullptr when the item is not in a TqelMenuImageItems, for example when it is built with
// no collection. Every apply path then only detaches.
TqelMenuImages* TqelMenuImageItem::MenuImages() const {
    auto* items = dynamic_cast<TqelMenuImageItems*>(Collection());
    return items ? items->MenuImages() : nullptr;
}

// Detach runs while FMenuItem still names the old item, so the old row loses this entry's
// pictures. Changed(false) then goes through the collection's Update, which applies just this
// entry to the new row.
void TqelMenuImageItem::SetMenuItem(TMenuItem* value) {
    if (value == FMenuItem) return;
    Detach();
    TMenuItem* old = FMenuItem;
    FMenuItem = value;
    if (TqelMenuImages* owner = MenuImages()) {
        if (FMenuItem) FMenuItem->FreeNotification(owner);
        // The old item stays watched while another entry still links it.
        if (old) {
            bool stillLinked = false;
            // The scan runs after FMenuItem was replaced, so this entry no longer counts. If two
            // entries link one item and one is relinked, the other keeps the owner notified when
            // that item is freed.
            for (int i = 0; i < owner->GetItems()->Count(); ++i)
                if (owner->GetItems()->Items(i)->FMenuItem == old) stillLinked = true;
            if (!stillLinked) old->RemoveFreeNotification(owner);
        }
    }
    Changed(false);
}

// A changed index is applied at once through Changed(false); an equal value does nothing.
void TqelMenuImageItem::SetImageIndex(int value) {
    if (value == FImageIndex) return;
    FImageIndex = value;
    Changed(false);
}

void TqelMenuImageItem::SetImageIndexChecked(int value) {
    if (value == FImageIndexChecked) return;
    FImageIndexChecked = value;
    Changed(false);
}

// Returns the linked item's name when it has one; with no link or an empty name, it falls back to
// the collection item's default.
std::string TqelMenuImageItem::GetDisplayName() const {
    if (FMenuItem && !FMenuItem->GetName().empty()) return FMenuItem->GetName();
    return TCollectionItem::GetDisplayName();
}

// The indices are copied before SetMenuItem. SetMenuItem returns early when the menu item is the
// same, so the explicit Changed(false) makes sure the new indices still reach the row.
void TqelMenuImageItem::Assign(TPersistent* source) {
    if (auto* other = dynamic_cast<TqelMenuImageItem*>(source)) {
        FImageIndex = other->FImageIndex;
        FImageIndexChecked = other->FImageIndexChecked;
        SetMenuItem(other->FMenuItem);
        Changed(false);
        return;
    }
    TCollectionItem::Assign(source);
}

// The row's pictures are cleared only when both handles it reports are this entry's own. Without a
// parent there is no native row, and only the bitmaps are freed.
void TqelMenuImageItem::Detach() {
    if (FMenuItem && (FUnchecked || FChecked)) {
        if (TMenuItem* parent = FMenuItem->GetParent()) {
            HBITMAP unchecked = nullptr, checked = nullptr;
            GetMenuItemBitmaps(FMenuItem, &unchecked, &checked);
            const HBITMAP mineU = FUnchecked ? FUnchecked->GetHandle() : nullptr;
            const HBITMAP mineC = FChecked ? FChecked->GetHandle() : nullptr;
            // Pictures someone else put on the row stay.
            if (unchecked == mineU && checked == mineC)
                SetMenuItemBitmaps(parent->GetHandle(), static_cast<UINT>(FMenuItem->GetMenuIndex()),
                                   MF_BYPOSITION, nullptr, nullptr);
        }
    }
    FUnchecked.reset();
    FChecked.reset();
}

// Reached from TqelMenuImages::Notification when the linked component is removed.
void TqelMenuImageItem::MenuItemFreed() {
    // The row goes with the item (its pictures are forgotten then): only the bitmaps remain to free.
    FMenuItem = nullptr;
    FUnchecked.reset();
    FChecked.reset();
}

// An item with no parent has no native row to draw on. In that case, or when the component cannot
// apply, the entry only takes its own pictures off.
void TqelMenuImageItem::Apply() {
    TqelMenuImages* owner = MenuImages();
    if (!owner || !owner->CanApply() || !FMenuItem || !FMenuItem->GetParent()) {
        Detach();
        return;
    }
    TCustomImageList* list = owner->GetImageList();
    auto picture = [list](int index) -> std::unique_ptr<TBitmap> {
        // An index that is out of range, a failed GetBitmap or an empty picture gives nullptr
        // rather than a blank bitmap.
        if (index < 0 || index >= list->Count()) return nullptr;
        auto b = std::make_unique<TBitmap>();
        if (!list->GetBitmap(index, b.get()) || b->Empty()) return nullptr;
        return b;
    };
    std::unique_ptr<TBitmap> unchecked = picture(FImageIndex);
    std::unique_ptr<TBitmap> checked = picture(FImageIndexChecked);
    // The checked picture falls back to ImageIndex. For example, ImageIndex 3 with
    // ImageIndexChecked -1 builds two separate bitmaps of image 3, so both states show it.
    if (!checked) checked = picture(FImageIndex);
    // Nothing to show: only this entry's own pictures come off (another entry or the program may
    // have put pictures on the same row).
    if (!unchecked && !checked) {
        Detach();
        return;
    }
    TMenuItem* parent = FMenuItem->GetParent();
    // The row takes the new pictures before the old ones are freed, so it never shows a freed handle.
    SetMenuItemBitmaps(parent->GetHandle(), static_cast<UINT>(FMenuItem->GetMenuIndex()), MF_BYPOSITION,
                       unchecked ? unchecked->GetHandle() : nullptr,
                       checked ? checked->GetHandle() : nullptr);
    // Moving the new bitmaps in destroys the previous ones only now, after the row already holds
    // the new handles.
    FUnchecked = std::move(unchecked);
    FChecked = std::move(checked);
}

// ---- TqelMenuImageItems ---------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelMenuImageItems)

TqelMenuImageItems::TqelMenuImageItems(TqelMenuImages* owner)
    : TOwnedCollection(owner, TqelMenuImageItem::StaticClass()), FMenuImages(owner) {}

// A null item, meaning the whole collection changed, casts to nullptr, and TqelMenuImages::Apply
// then applies every entry.
void TqelMenuImageItems::Update(TCollectionItem* item) {
    if (FMenuImages) FMenuImages->Apply(dynamic_cast<TqelMenuImageItem*>(item));
}

// ---- TqelMenuImages -------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelMenuImages, [](auto& c) {
    using C = TqelMenuImages;
    c.Property("Enabled", &C::GetEnabled, &C::SetEnabled).Default(true);
    c.Property("ImageList", &C::GetImageList, &C::SetImageList);
    c.Object("Items", &C::GetItems, &C::SetItems);
})

TqelMenuImages::TqelMenuImages(TComponent* owner)
    : TComponent(owner), FItems(std::make_unique<TqelMenuImageItems>(this)) {
    // Any change in the image list comes back through ImageListChange and reapplies every entry.
    FImageChangeLink.SetOnChange(TNotifyEvent(this, &TqelMenuImages::ImageListChange));
}

// FDestroying is set first so CanApply and Apply stop working during teardown. The list is
// released before the items go, so it no longer calls back into this component.
TqelMenuImages::~TqelMenuImages() {
    FDestroying = true;
    if (FImageList) {
        FImageList->UnRegisterChanges(&FImageChangeLink);
        FImageList->RemoveFreeNotification(this);
    }
    // The items take their pictures off the rows they still show them on.
    FItems.reset();
}

// Each of these must hold for pictures to be put on rows; otherwise an entry's Apply detaches it.
bool TqelMenuImages::CanApply() const {
    return FEnabled && FImageList && !FDestroying && !IsLoading();
}

void TqelMenuImages::SetEnabled(bool value) {
    if (value == FEnabled) return;
    FEnabled = value;
    Apply();
}

// A null list makes CanApply false, so the Apply at the end takes every entry's pictures off.
void TqelMenuImages::SetImageList(TCustomImageList* value) {
    if (value == FImageList) return;
    if (FImageList) {
        FImageList->UnRegisterChanges(&FImageChangeLink);
        FImageList->RemoveFreeNotification(this);
    }
    FImageList = value;
    if (FImageList) {
        FImageList->RegisterChanges(&FImageChangeLink);
        FImageList->FreeNotification(this);
    }
    Apply();
}

void TqelMenuImages::Apply(TqelMenuImageItem* item) {
    // Nothing happens during streaming; Loaded applies everything once loading is finished.
    if (FDestroying || IsLoading()) return;
    if (item) {
        item->Apply();
        return;
    }
    for (int i = 0; i < FItems->Count(); ++i) FItems->Items(i)->Apply();
}

void TqelMenuImages::ImageListChange(TObject*) {
    Apply();
}

void TqelMenuImages::Loaded() {
    TComponent::Loaded();
    Apply();
}

void TqelMenuImages::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // The !FItems check covers notifications that arrive after the destructor has reset the items.
    if (operation != opRemove || !FItems) return;
    if (component == FImageList) {
        // The pointer is cleared without unregistering, since the list itself is going. Apply then
        // detaches every entry.
        FImageList = nullptr;
        Apply();
        return;
    }
    for (int i = 0; i < FItems->Count(); ++i)
        if (TqelMenuImageItem* item = FItems->Items(i); item->FMenuItem == component) item->MenuItemFreed();
}

// ---- applying -------------------------------------------------------------------------------------------

void ApplyMenuImages(TComponent* owner) {
    // Only the owner's direct components are scanned, and each TqelMenuImages among them reapplies
    // all of its entries; a null owner does nothing.
    if (!owner) return;
    for (int i = 0; i < owner->ComponentCount(); ++i)
        if (auto* images = dynamic_cast<TqelMenuImages*>(owner->Components(i))) images->Apply();
}

} // namespace qel
