/*
 * A scrolling column of icon-and-caption buttons whose items live in an owned collection. Rebuild
 * turns the view style, image list, item space and caption sizes into an icon rectangle and a
 * caption rectangle for each item, in client coordinates and shifted so that item FTopIndex sits
 * at the top. Paint, ItemAt, MakeVisible, scrolling and DropIndexAt all read those stored
 * rectangles, so anything that changes sizes must end in Rebuild. Two indexes, FActiveIndex (hot)
 * and FSelectedIndex (pressed or kept), are moved or cleared whenever items are disabled, moved,
 * copied or deleted. Drags between lists move or copy items after move and copy events that can
 * veto, and lists sharing a GroupIndex clear each other's selection through a broadcast message.
 */
#include "buttons/button_list.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/edit_in_place.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/publish.h"
#include "platform/core/format.h"

namespace qel {

namespace {
// Checks every attribute listed here, so DrawItemCaption can skip assigning a font that would only
// produce an equal one.
bool SameFont(const TFont* a, const TFont* b) {
    return a->GetName() == b->GetName() && a->GetHeight() == b->GetHeight() &&
           a->GetStyle() == b->GetStyle() && a->GetColor() == b->GetColor() &&
           a->GetCharset() == b->GetCharset() && a->GetPitch() == b->GetPitch() &&
           a->GetOrientation() == b->GetOrientation() && a->GetQuality() == b->GetQuality() &&
           a->GetPixelsPerInch() == b->GetPixelsPerInch();
}
} // namespace

// ---- TqelButtonListItem
// ------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelButtonListItem, [](auto& c) {
    using I = TqelButtonListItem;
    c.Property("Caption", &I::GetCaption, &I::SetCaption).Stored(&I::IsCaptionStored);
    c.Property("Enabled", &I::GetEnabled, &I::SetEnabled).Default(true);
    c.Property("ImageIndex", &I::GetImageIndex, &I::SetImageIndex).Default(-1);
    c.Property("Link", &I::GetLink, &I::SetLink);
    // Both sound indexes are handed to PlaySoundOf together with the list's SoundList; -1 is the
    // default.
    c.Property("SoundDown", &I::GetSoundDown, &I::SetSoundDown).Default(-1);
    c.Property("SoundOver", &I::GetSoundOver, &I::SetSoundOver).Default(-1);
    c.Property("Tag", &I::GetTag, &I::SetTag).Default(0);
})

TqelButtonListItem::TqelButtonListItem(TCollection* collection) : TCollectionItem(collection) {}

TqelButtonListItem::~TqelButtonListItem() = default;

// nullptr when the item is not in a TqelButtonListItems collection, as for an item not yet placed
// in a list; the setters below then skip their free-notification calls.
TqelCustomButtonList* TqelButtonListItem::List() const {
    auto* items = dynamic_cast<TqelButtonListItems*>(Collection());
    return items ? items->List() : nullptr;
}

void TqelButtonListItem::SetCaption(const std::string& value) {
    if (value == FCaption) return;
    FCaption = value;
    // Changed(true) reaches TqelButtonListItems::Update with no item, which rebuilds the whole
    // layout, since a new caption can change the item's height and move every item after it.
    Changed(true);
}

void TqelButtonListItem::SetEnabled(bool value) {
    if (value == FEnabled) return;
    FEnabled = value;
    // Changed(false) passes this item to Update, which only repaints and drops the hot and
    // selected marks from a disabled item; the layout does not depend on Enabled.
    Changed(false);
}

void TqelButtonListItem::SetImageIndex(int value) {
    if (value == FImageIndex) return;
    FImageIndex = value;
    Changed(true);
}

// The list registers for the linked component's free notification, so Notification can clear FLink
// when that component is destroyed; the old link's registration is removed first.
void TqelButtonListItem::SetLink(TComponent* value) {
    if (value == FLink) return;
    TqelCustomButtonList* list = List();
    if (FLink && list) FLink->RemoveFreeNotification(list);
    FLink = value;
    if (value && list) value->FreeNotification(list);
}

// Only a TCustomAction supplies caption, enabled state and image index, and only then does the
// item relayout; any other action is just stored. The free notification lets Notification clear
// FAction.
void TqelButtonListItem::SetAction(TBasicAction* value) {
    FAction = value;
    if (auto* a = dynamic_cast<TCustomAction*>(value)) {
        if (TqelCustomButtonList* list = List()) a->FreeNotification(list);
        FCaption = a->GetCaption();
        FEnabled = a->GetEnabled();
        FImageIndex = a->GetImageIndex();
        Changed(true);
    }
}

void TqelButtonListItem::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TqelButtonListItem*>(source)) {
        FAction = s->FAction;
        FCaption = s->FCaption;
        FData = s->FData;
        FEnabled = s->FEnabled;
        FImageIndex = s->FImageIndex;
        // Goes through SetLink rather than a plain copy, so the free notification for the new link
        // is registered with this item's list.
        SetLink(s->FLink);
        FSoundOver = s->FSoundOver;
        FSoundDown = s->FSoundDown;
        FTag = s->FTag;
        Changed(true);
        return;
    }
    inherited::Assign(source);
}

// ---- TqelButtonListItems / TqelSimpleFontHighlight -------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelButtonListItems)

TqelButtonListItems::TqelButtonListItems(TqelCustomButtonList* list)
    : TOwnedCollection(list, TqelButtonListItem::StaticClass()), FList(list) {}

// A null item means the whole collection changed (items added, removed or reordered), which needs
// a new layout; a single item needs only a repaint.
void TqelButtonListItems::Update(TCollectionItem* item) {
    if (!FList) return;
    // A disabled item can be neither hot nor selected.
    if (auto* it = dynamic_cast<TqelButtonListItem*>(item); it && !it->GetEnabled()) {
        if (FList->FActiveIndex == it->GetIndex()) FList->FActiveIndex = -1;
        if (FList->FSelectedIndex == it->GetIndex()) FList->FSelectedIndex = -1;
    }
    if (item)
        FList->Invalidate();
    else
        FList->Rebuild();
}

QEL_IMPLEMENT_CLASS(TqelSimpleFontHighlight, [](auto& c) {
    c.Property("FontColor", &TqelSimpleFontHighlight::GetFontColor, &TqelSimpleFontHighlight::SetFontColor)
        .Default(clNone);
    c.Property("Underline", &TqelSimpleFontHighlight::GetUnderline, &TqelSimpleFontHighlight::SetUnderline)
        .Default(false);
})

void TqelSimpleFontHighlight::SetFontColor(TColor value) {
    // A highlight only changes colour or underline, never sizes, so a repaint is enough.
    if (value == FFontColor) return;
    FFontColor = value;
    if (FList) FList->Invalidate();
}

void TqelSimpleFontHighlight::SetUnderline(bool value) {
    if (value == FUnderline) return;
    FUnderline = value;
    if (FList) FList->Invalidate();
}

void TqelSimpleFontHighlight::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TqelSimpleFontHighlight*>(source)) {
        FFontColor = s->FFontColor;
        FUnderline = s->FUnderline;
        if (FList) FList->Invalidate();
        return;
    }
    inherited::Assign(source);
}

// The owning list, which gives the persistence system a path for this nested object.
TPersistent* TqelSimpleFontHighlight::GetOwner() const {
    return FList;
}

// ---- TqelCustomButtonList ---------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomButtonList)

TqelCustomButtonList::TqelCustomButtonList(TComponent* owner)
    : TCustomControl(owner), FItems(std::make_unique<TqelButtonListItems>(this)),
      FBackground(std::make_unique<TqelTileBack>()),
      FHighlightActive(std::make_unique<TqelSimpleFontHighlight>(this)),
      FHighlightSelected(std::make_unique<TqelSimpleFontHighlight>(this)),
      FLargeLink(std::make_unique<TChangeLink>()), FSmallLink(std::make_unique<TChangeLink>()) {
    // These defaults must match the Default values published in TqelButtonList's class
    // registration, or unchanged values would be written to form files.
    FControlStyle = {csClickEvents, csOpaque, csDoubleClicks, csReplicatable, csCaptureMouse};
    FDoubleBuffered = true;
    FParentColor = false;
    FColor = clBtnShadow;
    FParentFont = false;
    GetFont()->SetColor(clWindow);
    FTabStop = true;
    SetDragKind(dkDrag);
    // Runs the overridden SetBounds, which calls Rebuild; FItems already exists at this point.
    SetBounds(0, 0, 300, 150);
    FBackground->SetOnChange(TNotifyEvent(this, &TqelCustomButtonList::BackgroundChanged));
    FLargeLink->SetOnChange(TNotifyEvent(this, &TqelCustomButtonList::ImagesChanged));
    FSmallLink->SetOnChange(TNotifyEvent(this, &TqelCustomButtonList::ImagesChanged));
}

// The change links are unregistered so the image lists no longer call into links that are about to
// be freed.
TqelCustomButtonList::~TqelCustomButtonList() {
    if (FLargeImages) FLargeImages->UnRegisterChanges(FLargeLink.get());
    if (FSmallImages) FSmallImages->UnRegisterChanges(FSmallLink.get());
    FBackground->SetOnChange({});
    // Dropping the collection before the other members lets Rebuild return early on the null
    // FItems while items are being destroyed.
    FItems.reset();
}

void TqelCustomButtonList::BackgroundChanged(TObject*) {
    Invalidate();
}

// Only a change in the list that the current view style actually draws from forces a new layout; a
// sender that is not a change link always rebuilds.
void TqelCustomButtonList::ImagesChanged(TObject* sender) {
    auto* link = dynamic_cast<TChangeLink*>(sender);
    if (!link || link->GetSender() == FImageList) Rebuild();
}

// The item sizes come from the image list's dimensions, so a new list rebuilds the layout even
// when the view style stays the same.
void TqelCustomButtonList::SetLargeImages(TCustomImageList* value) {
    if (value == FLargeImages) return;
    if (FLargeImages) {
        FLargeImages->UnRegisterChanges(FLargeLink.get());
        FLargeImages->RemoveFreeNotification(this);
    }
    FLargeImages = value;
    if (value) {
        value->RegisterChanges(FLargeLink.get());
        value->FreeNotification(this);
    }
    Rebuild();
}

void TqelCustomButtonList::SetSmallImages(TCustomImageList* value) {
    if (value == FSmallImages) return;
    if (FSmallImages) {
        FSmallImages->UnRegisterChanges(FSmallLink.get());
        FSmallImages->RemoveFreeNotification(this);
    }
    FSmallImages = value;
    if (value) {
        value->RegisterChanges(FSmallLink.get());
        value->FreeNotification(this);
    }
    Rebuild();
}

void TqelCustomButtonList::SetSoundList(TComponent* value) {
    if (value == FSoundList) return;
    if (FSoundList) FSoundList->RemoveFreeNotification(this);
    FSoundList = value;
    if (value) value->FreeNotification(this);
}

// Clears every reference to a component that is being destroyed. The image setters also unregister
// the change link and relayout; item links and actions are cleared directly because the component
// is already going away.
void TqelCustomButtonList::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FLargeImages) SetLargeImages(nullptr);
    if (component == FSmallImages) SetSmallImages(nullptr);
    if (component == FSoundList) FSoundList = nullptr;
    if (FItems)
        for (int i = 0; i < FItems->Count(); ++i) {
            TqelButtonListItem* it = FItems->Item(i);
            if (it->FLink == component) it->FLink = nullptr;
            if (it->FAction == component) it->FAction = nullptr;
        }
}

void TqelCustomButtonList::SetViewStyle(TqelButtonListViewStyle value) {
    if (value == FViewStyle) return;
    FViewStyle = value;
    Rebuild();
}

// Example: FOptions holds qblAccelChars and the new value holds both, so qblAccelChars is dropped
// and hidden accelerators win.
void TqelCustomButtonList::SetOptions(TqelButtonListOptions value) {
    // Accelerators shown and hidden exclude each other: the newly asked one wins.
    if (value.Contains(qblAccelChars) && value.Contains(qblHideAccelChars)) {
        if (FOptions.Contains(qblAccelChars))
            value.Exclude(qblAccelChars);
        else
            value.Exclude(qblHideAccelChars);
    }
    FOptions = value;
    // Without qblKeepSelected a selection lasts only for one press, so any kept one is cleared.
    if (!value.Contains(qblKeepSelected)) FSelectedIndex = -1;
    Rebuild();
}

void TqelCustomButtonList::SetItemSpace(int value) {
    // Clamped, so for example 300 becomes 255 and -3 becomes 0.
    value = std::clamp(value, 0, 255);
    if (value == FItemSpace) return;
    FItemSpace = value;
    Rebuild();
}

void TqelCustomButtonList::SetFrameTopColor(TColor value) {
    FFrameTopColor = value;
    Invalidate();
}

void TqelCustomButtonList::SetFrameBottomColor(TColor value) {
    FFrameBottomColor = value;
    Invalidate();
}

void TqelCustomButtonList::SetScrollButtonStyle(TqelScrollButtonStyle value) {
    FScrollButtonStyle = value;
    Invalidate();
}

void TqelCustomButtonList::Invalidate() {
    if (!IsDestroying()) inherited::Invalidate();
}

// Only a change of size relayouts; moving the control keeps the item rectangles, which are
// client-relative.
void TqelCustomButtonList::SetBounds(int left, int top, int width, int height) {
    const bool sized = width != GetWidth() || height != GetHeight();
    const bool wasFlat = GetHeight() == 0;
    inherited::SetBounds(left, top, width, height);
    if (!sized) return;
    Rebuild();
    // MakeVisible does nothing at height 0, so a list that was collapsed scrolls its selection
    // into view once it gets a height.
    if (wasFlat && GetHeight() > 0 && FSelectedIndex >= 0) MakeVisible(FSelectedIndex, false);
}

void TqelCustomButtonList::SetParent(TWinControl* parent) {
    inherited::SetParent(parent);
    // On a button page the list fills the whole page.
    if (dynamic_cast<TqelButtonPage*>(parent)) SetAlign(alClient);
}

void TqelCustomButtonList::Loaded() {
    inherited::Loaded();
    Rebuild();
}

// The client rectangle inset by ItemSpace on every side; items, scroll buttons and the drop line
// stay inside it.
TRect TqelCustomButtonList::InnerRect() const {
    const int s = FItemSpace;
    return TRect(s, s, GetWidth() - s, GetHeight() - s);
}

// In icon view the caption lies below the icon; in the other views it lies beside it and may be
// taller than the icon.
int TqelCustomButtonList::ItemBottom(int index) const {
    const TqelButtonListItem* it = FItems->Item(index);
    return std::max(it->FIconRect.Bottom, it->FCaptionRect.Bottom);
}

// Skipped while loading or reading, because item count and SelectedIndex may not both be read yet;
// Loaded calls it once reading is done.
void TqelCustomButtonList::Rebuild() {
    if (!FItems || ComponentState().Contains(csLoading) || ComponentState().Contains(csReading) ||
        IsDestroying())
        return;
    const int n = FItems->Count();
    // Indexes left past the end by deleted items, or pointing at disabled items, are cleared
    // before layout.
    if (FActiveIndex >= n) FActiveIndex = -1;
    if (FSelectedIndex >= n) FSelectedIndex = -1;
    if (FActiveIndex >= 0 && !FItems->Item(FActiveIndex)->FEnabled) FActiveIndex = -1;
    if (FSelectedIndex >= 0 && !FItems->Item(FSelectedIndex)->FEnabled) FSelectedIndex = -1;
    const int s = FItemSpace, w = GetWidth();
    const TRect a = InnerRect();
    const int sbw = GetSystemMetrics(SM_CXVSCROLL), sbh = GetSystemMetrics(SM_CYVSCROLL);
    // Scroll buttons sit in the top-right and bottom-right corners of the inner rectangle, sized
    // like the system's vertical scrollbar arrows.
    FUpRect = TRect(a.Right - sbw, a.Top, a.Right, a.Top + sbh);
    FDownRect = TRect(a.Right - sbw, a.Bottom - sbh, a.Right, a.Bottom);
    // The small images are used only in small icon view and only when they are set; otherwise the
    // large list is used, also in small icon view.
    FImageList = FViewStyle == qbvSmallIcon && FSmallImages ? FSmallImages : FLargeImages;
    int e, f;
    if (FImageList) {
        // The 4 extra pixels leave the 2-pixel border that DrawItemIcon draws the image inside and
        // frames around.
        e = FImageList->GetWidth() + 4;
        f = FImageList->GetHeight() + 4;
    } else {
        e = f = FViewStyle == qbvIcon ? 36 : 20;
    }
    int g, captionLeft;
    // Example with no image list, ItemSpace 5 and width 100: inner rect 5..95, e = f = 36, and the
    // icon is centred at g = (90 - 36) / 2 = 27.
    if (FViewStyle == qbvIcon) {
        g = (a.Right - a.Left - e) / 2;
        captionLeft = a.Left;
    } else {
        // Example in small icon view with 16x16 images and ItemSpace 5: e = f = 20, the icon
        // starts at 6 and the caption at 20 + 10 + 1 = 31.
        g = s + 1;
        captionLeft = e + 2 * s + 1;
    }
    FTextFlags = (FViewStyle == qbvIcon ? DT_CENTER : DT_LEFT) | DT_EXPANDTABS;
    // Without word wrap a caption stays on one line and is cut with an ellipsis; DT_NOPREFIX below
    // makes a '&' show literally unless accelerators are wanted.
    FTextFlags |= FOptions.Contains(qblWordWrap) ? DT_WORDBREAK : (DT_SINGLELINE | DT_END_ELLIPSIS);
    if (!FOptions.Contains(qblAccelChars)) FTextFlags |= DT_NOPREFIX;
    // A 1x1 bitmap supplies a canvas that captions can be measured on without drawing to the
    // screen.
    TBitmap measure(1, 1);
    TCanvas* mc = measure.GetCanvas();
    int prevIcon = 0, prevCaption = 0;
    for (int i = 0; i < n; ++i) {
        TqelButtonListItem* it = FItems->Item(i);
        int iconTop, iconBottom;
        TRect cap;
        if (FViewStyle == qbvIcon) {
            // Continuing the icon-view example: item 0 gets its icon at 10..46 and its caption
            // starts at 46; if the caption measures 16 high, item 1's icon starts at 62 + 10 = 72.
            const int base = FOptions.Contains(qblHideCaptions) ? prevIcon : prevCaption;
            iconTop = base + 2 * s;
            iconBottom = iconTop + f;
            cap = TRect(captionLeft, iconBottom, a.Right - a.Left, iconBottom);
        } else {
            // In the list views each row starts below whichever of the previous icon or caption
            // reaches lower.
            const int base = std::max(prevIcon, prevCaption) + 2 * s;
            iconTop = base;
            iconBottom = base + f;
            cap = TRect(captionLeft, base, a.Right - a.Left, base);
        }
        if (!FOptions.Contains(qblHideCaptions)) {
            // DT_CALCRECT only measures: it sets cap's bottom (and right) from the text and draws
            // nothing.
            DrawItemCaption(mc, i, cap, false, false, FTextFlags | DT_CALCRECT);
            // Centres the measured caption: a caption measured as 5..40 in a 90-wide inner area is
            // moved by (90 - 40) / 2 = 25 to 30..65.
            if (FViewStyle == qbvIcon && cap.Right < a.Right)
                cap = OffsetRect(cap, (a.Right - a.Left - cap.Right) / 2, 0);
        }
        it->FIconRect = TRect(g, iconTop, g + e, iconBottom);
        it->FCaptionRect = cap;
        prevIcon = iconBottom;
        prevCaption = cap.Bottom;
    }
    if (FTopIndex > 0) {
        if (FTopIndex < n) {
            // Every rectangle is moved by the same amount, so the top item's icon starts at 2 *
            // ItemSpace just as item 0 does unscrolled; a FTopIndex past the end falls back to 0.
            const int dy = 2 * s - FItems->Item(FTopIndex)->FIconRect.Top;
            for (int i = 0; i < n; ++i) {
                TqelButtonListItem* it = FItems->Item(i);
                it->FIconRect = OffsetRect(it->FIconRect, 0, dy);
                it->FCaptionRect = OffsetRect(it->FCaptionRect, 0, dy);
            }
        } else {
            FTopIndex = 0;
        }
    }
    (void)w;
    UpdateScrollState();
    Invalidate();
}

void TqelCustomButtonList::UpdateScrollState() {
    const int n = FItems->Count();
    // More items lie below when the last item reaches past the inner bottom edge; clearing a
    // pressed flag that no longer applies stops the scroll timer at its next tick.
    FCanScrollDown = n > 0 && ItemBottom(n - 1) > GetHeight() - FItemSpace;
    FCanScrollUp = FTopIndex > 0;
    if (!FCanScrollDown) FDownPressed = false;
    if (!FCanScrollUp) FUpPressed = false;
}

// Moves every rectangle so that item `value` takes the place of the current top item. Example: the
// top icon starts at 10 and item value's at 72, so dy = -62. Out-of-range values are ignored, and
// callers refresh the scroll state and repaint.
void TqelCustomButtonList::SetTopIndex(int value) {
    const int n = FItems->Count();
    if (value < 0 || value >= n) return;
    const int dy =
        FItems->Item(FTopIndex < n ? FTopIndex : 0)->FIconRect.Top - FItems->Item(value)->FIconRect.Top;
    for (int i = 0; i < n; ++i) {
        TqelButtonListItem* it = FItems->Item(i);
        it->FIconRect = OffsetRect(it->FIconRect, 0, dy);
        it->FCaptionRect = OffsetRect(it->FCaptionRect, 0, dy);
    }
    FTopIndex = value;
}

void TqelCustomButtonList::ScrollStep(bool up) {
    if (up && FCanScrollUp)
        SetTopIndex(FTopIndex - 1);
    else if (!up && FCanScrollDown)
        SetTopIndex(FTopIndex + 1);
    UpdateScrollState();
    Invalidate();
}

// Returns early for a hidden or zero-height list. `partly` asks only for the icon's top to be
// above the inner bottom edge, otherwise the item's whole bottom must be; the loop scrolls one
// item at a time and stops at latest when the item is the top one.
void TqelCustomButtonList::MakeVisible(int index, bool partly) {
    if (IsDestroying() || ComponentState().Contains(csLoading) || !GetVisible() || GetHeight() == 0) return;
    if (index < 0 || index >= FItems->Count()) return;
    if (index < FTopIndex) {
        // Scrolled up exactly to the item: never past it.
        SetTopIndex(index);
    } else {
        const int limit = GetHeight() - FItemSpace;
        auto visible = [&] {
            const TqelButtonListItem* it = FItems->Item(index);
            return partly ? it->FIconRect.Top < limit : ItemBottom(index) < limit;
        };
        while (!visible() && FTopIndex < index) SetTopIndex(FTopIndex + 1);
    }
    UpdateScrollState();
    Invalidate();
}

// Starts at FTopIndex so items scrolled off above are never hit, and stops at the first item whose
// icon starts below the inner bottom edge; -1 when nothing is hit.
int TqelCustomButtonList::ItemAt(TPoint p) const {
    const int bottom = GetHeight() - FItemSpace;
    for (int i = FTopIndex; i < FItems->Count(); ++i) {
        const TqelButtonListItem* it = FItems->Item(i);
        if (it->FIconRect.Top > bottom) break;
        if (it->FIconRect.Contains(p) || it->FCaptionRect.Contains(p)) return i;
    }
    return -1;
}

void TqelCustomButtonList::SetActiveIndex(int value) {
    // FSettingActive stops a new change made from OnActivateItem, or during MakeVisible, from
    // re-entering this setter.
    if (value == FActiveIndex || FSettingActive) return;
    // Only -1, or an enabled item within range, is accepted; any other value is ignored.
    if (value != -1 && (value < 0 || value >= FItems->Count() || !FItems->Item(value)->FEnabled)) return;
    FSettingActive = true;
    MakeVisible(value, true);
    FActiveIndex = value;
    Invalidate();
    if (value >= 0) {
        TqelButtonListItem* it = FItems->Item(value);
        // The sound and OnActivateItem happen only when an item becomes hot, not when the hot mark
        // is cleared.
        PlaySoundOf(FSoundList, it->FSoundOver);
        FOnActivateItem(this, it);
    }
    FSettingActive = false;
}

void TqelCustomButtonList::SetSelectedIndex(int value) {
    if (value == FSelectedIndex || FSettingSelected) return;
    // While loading the value is stored unchecked; Rebuild after loading clears it when it is out
    // of range or disabled.
    if (ComponentState().Contains(csLoading) || ComponentState().Contains(csReading)) {
        // Read before the items are checked: the layout after loading validates it.
        FSelectedIndex = value;
        return;
    }
    if (value != -1 && (value < 0 || value >= FItems->Count() || !FItems->Item(value)->FEnabled)) return;
    FSettingSelected = true;
    // The previous item gets OnUnselectItem before the index changes, so the handler still sees it
    // selected.
    if (FSelectedIndex >= 0) FOnUnselectItem(this, FItems->Item(FSelectedIndex));
    FSelectedIndex = value;
    // At design time a selection is kept, so setting SelectedIndex in the designer shows and
    // stores it; no sound or OnSelectItem is fired there.
    if (ComponentState().Contains(csDesigning)) FOptions.Include(qblKeepSelected);
    MakeVisible(value, false);
    if (value >= 0) {
        if (!ComponentState().Contains(csDesigning)) {
            TqelButtonListItem* it = FItems->Item(value);
            PlaySoundOf(FSoundList, it->FSoundDown);
            FOnSelectItem(this, it);
        }
        NotifyGroup();
    }
    Invalidate();
    FSettingSelected = false;
}

void TqelCustomButtonList::SetGroupIndex(int value) {
    if (value == FGroupIndex) return;
    FGroupIndex = value;
    NotifyGroup();
}

void TqelCustomButtonList::NotifyGroup() {
    // GroupIndex 0 means no group, and only a kept selection is announced to the other lists.
    if (FGroupIndex == 0 || !FOptions.Contains(qblKeepSelected) || FSelectedIndex < 0 || !FParent) return;
    TMessage m;
    m.Msg = CM_QELLISTGROUP;
    m.WParam = static_cast<uintptr_t>(FGroupIndex);
    m.LParam = reinterpret_cast<intptr_t>(this);
    TWinControl* target = FParent;
    // When the list sits on a page of a button bar the bar is the target, so lists on other pages
    // of the same bar get the message as well.
    if (auto* bar = dynamic_cast<TqelCustomButtonBar*>(FParent->GetParent())) target = bar;
    target->Broadcast(m);
}

// Made once and owned by the list; mouse presses use 200 ms and drags near an edge use 150 ms.
// Each tick scrolls one step while a pressed flag stays set.
void TqelCustomButtonList::StartScrollTimer(unsigned interval) {
    if (!FScrollTimer) {
        FScrollTimer = new TTimer(this);
        FScrollTimer->SetEnabled(false);
        FScrollTimer->SetOnTimer(TNotifyEvent(this, &TqelCustomButtonList::ScrollTimerTick));
    }
    FScrollTimer->SetInterval(interval);
    FScrollTimer->SetEnabled(true);
}

void TqelCustomButtonList::ScrollTimerTick(TObject*) {
    if (FUpPressed)
        ScrollStep(true);
    else if (FDownPressed)
        ScrollStep(false);
    else
        FScrollTimer->SetEnabled(false);
}

// Puts every drag and scroll-button state back to idle after a drop, a cancelled drag or a drop
// refused by this list.
void TqelCustomButtonList::ResetDrag() {
    FPressedIndex = -1;
    FDropIndex = -1;
    FDropLineY = -1;
    FUpPressed = FDownPressed = false;
    FCopyMode = false;
    FDragStarted = false;
    Invalidate();
}

// ---- painting ----

void TqelCustomButtonList::DrawItemCaption(TCanvas* cv, int index, TRect& rect, bool selected, bool active,
                                           UINT flags) {
    const TqelButtonListItem* it = FItems->Item(index);
    std::string text = it->FCaption;
    // Hidden accelerators remove every '&', so "Save && &Exit" is shown as "Save Exit".
    if (FOptions.Contains(qblHideAccelChars))
        text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    // While measuring, an empty caption or a lone '&' (which draws nothing when accelerators are
    // on) is measured as a space, so the item still gets one text line of height.
    if ((flags & DT_CALCRECT) && (text.empty() || (text == "&" && FOptions.Contains(qblAccelChars))))
        text = " ";
    flags = DrawTextBiDiModeFlags(flags);
    // A font assigned to the canvas is made anew for the next text: the layout measures every caption
    // with the same font, so it is assigned only when the canvas holds another (a highlight's colour or
    // underline, or another canvas).
    if (!SameFont(cv->GetFont(), GetFont())) cv->SetFont(GetFont());
    TFont* font = cv->GetFont();
    if (!it->FEnabled || !GetEnabled()) {
        // On a background that is already the shadow or grey text colour, disabled text is drawn
        // in button face so it stays readable.
        font->SetColor(FColor == clBtnShadow || FColor == clGrayText ? clBtnFace : clGrayText);
    } else {
        // A hot item uses the active highlight even when it is also selected.
        TqelSimpleFontHighlight* h = active     ? FHighlightActive.get()
                                     : selected ? FHighlightSelected.get()
                                                : nullptr;
        if (h) {
            if (h->GetFontColor() != clNone) font->SetColor(h->GetFontColor());
            if (h->GetUnderline()) font->SetStyle(font->GetStyle() + fsUnderline);
        }
    }
    cv->GetBrush()->SetStyle(bsClear);
    // The font and brush must be realised on the handle before the raw DrawText call, which reads
    // them from the device context.
    cv->RequiredState({csHandleValid, csFontValid, csBrushValid});
    HDC dc = cv->GetHandle();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToColorRef(font->GetColor()));
    DrawText(dc, text, &rect, flags);
}

void TqelCustomButtonList::DrawItemIcon(TCanvas* cv, int index, const TRect& rect, bool selected,
                                        bool active) {
    const TqelButtonListItem* it = FItems->Item(index);
    if (!FImageList || it->FImageIndex == -1) return;
    // The frame reads raised for the hot item (top colour on top and left) and sunken for the
    // selected one (the colours swapped).
    if (selected || active) {
        TRect r = FViewStyle == qbvSmallIcon ? InflateRect(rect, -1, -1) : rect;
        const TColor tl = selected ? FFrameBottomColor : FFrameTopColor;
        const TColor br = selected ? FFrameTopColor : FFrameBottomColor;
        cv->GetBrush()->SetStyle(bsSolid);
        cv->GetBrush()->SetColor(tl);
        cv->FillRect(TRect(r.Left, r.Top, r.Right, r.Top + 1));
        cv->FillRect(TRect(r.Left, r.Top, r.Left + 1, r.Bottom));
        cv->GetBrush()->SetColor(br);
        cv->FillRect(TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
        cv->FillRect(TRect(r.Right - 1, r.Top, r.Right, r.Bottom));
    }
    // The image sits 2 pixels inside the icon rect; a disabled image is blended 50% with the grey
    // text colour.
    if (it->FEnabled && GetEnabled())
        FImageList->DrawEx(cv->GetHandle(), it->FImageIndex, rect.Left + 2, rect.Top + 2, 0, 0, CLR_NONE,
                           CLR_NONE, ILD_TRANSPARENT);
    else
        FImageList->DrawEx(cv->GetHandle(), it->FImageIndex, rect.Left + 2, rect.Top + 2, 0, 0, CLR_NONE,
                           ColorToColorRef(clGrayText), ILD_TRANSPARENT | ILD_BLEND50);
}

void TqelCustomButtonList::DrawScrollButton(TCanvas* cv, bool up, bool pressed) {
    TRect r = up ? FUpRect : FDownRect;
    UINT state = up ? DFCS_SCROLLUP : DFCS_SCROLLDOWN;
    if (pressed) state |= DFCS_PUSHED;
    if (!GetEnabled()) state |= DFCS_INACTIVE;
    // Flat and rect give flat and monochrome arrows; other styles draw the system's default scroll
    // arrow.
    if (FScrollButtonStyle == qsbFlat) state |= DFCS_FLAT;
    if (FScrollButtonStyle == qsbRect) state |= DFCS_MONO;
    DrawFrameControl(cv->GetHandle(), &r, DFC_SCROLL, state);
}

void TqelCustomButtonList::DrawDropLine(TCanvas* cv, int y, const TRect& inner) {
    cv->GetBrush()->SetStyle(bsSolid);
    cv->GetBrush()->SetColor(FDragLineColor);
    cv->FillRect(TRect(inner.Left, y, inner.Right, y + 1));
    // At the front of the list the triangles point only downward, and after the last item only
    // upward.
    const bool top = FDropIndex == 0, bottom = FDropIndex == FItems->Count() && FDropIndex > 0;
    // Triangles of 10 pixels pointing inward from both ends, reaching 5 above and below the line.
    for (int k = 0; k < 10; ++k) {
        // half shrinks with k: 5 at k = 0, 2 at k = 5 (25 / 10) and 0 at k = 9, giving a point 10
        // pixels long at each end.
        const int half = 5 * (10 - k) / 10;
        const int y0 = top ? y : y - half, y1 = bottom ? y + 1 : y + half + 1;
        cv->FillRect(TRect(inner.Left + k, y0, inner.Left + k + 1, y1));
        cv->FillRect(TRect(inner.Right - 1 - k, y0, inner.Right - k, y1));
    }
}

void TqelCustomButtonList::Paint() {
    TCanvas* cv = Canvas();
    const TRect client = GetClientRect();
    cv->GetBrush()->SetStyle(bsSolid);
    cv->GetBrush()->SetColor(FColor);
    // The whole client is filled with the list colour before the background object draws, which
    // lets WM_ERASEBKGND be skipped.
    cv->FillRect(client);
    FBackground->Draw(cv, client);
    const TRect a = InnerRect();
    cv->GetBrush()->SetStyle(bsClear);
    for (int i = FTopIndex; i < FItems->Count(); ++i) {
        TqelButtonListItem* it = FItems->Item(i);
        // Items are drawn from the top index only until one starts below the inner bottom edge; a
        // caption that starts below that edge is left out.
        if (it->FIconRect.Top >= a.Bottom) break;
        const bool sel = i == FSelectedIndex, act = i == FActiveIndex;
        DrawItemIcon(cv, i, it->FIconRect, sel, act);
        if (!FOptions.Contains(qblHideCaptions) && it->FCaptionRect.Top < a.Bottom) {
            TRect r = it->FCaptionRect;
            DrawItemCaption(cv, i, r, sel, act, FTextFlags);
        }
    }
    // The drop line and scroll buttons are drawn after the items so they stay on top of them.
    if (FDropLineY != -1) DrawDropLine(cv, FDropLineY, a);
    if (FCanScrollUp) DrawScrollButton(cv, true, FUpPressed);
    if (FCanScrollDown) DrawScrollButton(cv, false, FDownPressed);
    if (ComponentState().Contains(csDesigning)) {
        cv->GetPen()->SetStyle(psDash);
        cv->GetPen()->SetColor(clBlack);
        cv->GetBrush()->SetStyle(bsClear);
        cv->Rectangle(client);
    }
}

// ---- mouse and keys ----

void TqelCustomButtonList::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    inherited::MouseDown(button, shift, x, y);
    // While a caption is being edited in place, the mouse handlers do nothing.
    if (FEditing) return;
    const TPoint p{x, y};
    // A right click with in-place editing starts an edit only on the caption of the hot or
    // selected item, and never goes on to the left-button handling.
    if (button == mbRight && FOptions.Contains(qblInplaceEdit)) {
        if (FActiveIndex >= 0 && FItems->Item(FActiveIndex)->FCaptionRect.Contains(p))
            EditItemCaption(FActiveIndex);
        else if (FSelectedIndex >= 0 && FItems->Item(FSelectedIndex)->FCaptionRect.Contains(p))
            EditItemCaption(FSelectedIndex);
        return;
    }
    if (button != mbLeft) return;
    if (CanFocus()) SetFocus();
    // A press on a visible scroll button scrolls one step at once and then repeats from the timer
    // until MouseUp clears the flag.
    if (FCanScrollUp && FUpRect.Contains(p)) {
        FUpPressed = true;
        ScrollStep(true);
        StartScrollTimer(200);
        return;
    }
    if (FCanScrollDown && FDownRect.Contains(p)) {
        FDownPressed = true;
        ScrollStep(false);
        StartScrollTimer(200);
        return;
    }
    const int i = ItemAt(p);
    // Only a press on the hot or selected item counts; pressing the hot item selects it, and
    // FDownPoint is the start for the drag threshold in MouseMove.
    if (i >= 0 && (i == FActiveIndex || i == FSelectedIndex)) {
        FDownPoint = p;
        FPressedIndex = i;
        FDragStarted = false;
        if (i == FActiveIndex) SetSelectedIndex(i);
    }
}

void TqelCustomButtonList::MouseMove(TShiftState shift, int x, int y) {
    inherited::MouseMove(shift, x, y);
    if (FEditing) return;
    if (shift.Contains(ssLeft) && FOptions.Contains(qblAllowDrag) && FPressedIndex >= 0 && !Dragging()) {
        // The signed offsets are added: a diagonal move whose offsets cancel out starts nothing.
        if (std::abs((FDownPoint.X - x) + (FDownPoint.Y - y)) > FItemSpace) {
            FDragStarted = true;
            BeginDrag(true);
            return;
        }
    }
    // The hot item does not change while a scroll button is held.
    if (FUpPressed || FDownPressed) return;
    int i = ItemAt({x, y});
    if (i >= 0 && !FItems->Item(i)->GetEnabled()) i = -1;
    SetActiveIndex(i);
}

void TqelCustomButtonList::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    inherited::MouseUp(button, shift, x, y);
    if (FEditing || button != mbLeft) return;
    if (FUpPressed || FDownPressed) {
        FUpPressed = FDownPressed = false;
        Invalidate();
        return;
    }
    const int selected = FSelectedIndex;
    if (selected >= 0) {
        // With a kept selection only the hot mark goes; otherwise the selection is cleared
        // directly, without OnUnselectItem.
        if (FOptions.Contains(qblKeepSelected))
            SetActiveIndex(-1);
        else
            FSelectedIndex = -1;
    }
    if (FDragStarted) {
        FDragStarted = false;
    } else {
        const bool pressed = FPressedIndex >= 0;
        FPressedIndex = -1;
        // The item that was selected when the button went up is the one reported, also when the
        // selection was just cleared.
        if (pressed && selected >= 0 && selected < FItems->Count() &&
            (!FOptions.Contains(qblKeepSelected) || ItemAt({x, y}) == selected)) {
            TqelButtonListItem* it = FItems->Item(selected);
            if (it->FAction) it->FAction->Execute();
            FOnClickItem(this, it);
        }
    }
    Invalidate();
}

void TqelCustomButtonList::DblClick() {
    inherited::DblClick();
    // Only a double click that arrives while the list holds the mouse capture reaches
    // OnDblClickItem, and only for an enabled item under the cursor.
    if (!FOnDblClickItem || !GetMouseCapture()) return;
    const int i = ItemAt(ScreenToClient(CursorPosition()));
    if (i >= 0 && FItems->Item(i)->FEnabled) FOnDblClickItem(this, FItems->Item(i));
}

// Runs a real press and release at the icon's centre through MouseDown and MouseUp, so the item is
// made hot, then selected, then clicked, with the same events as a mouse click.
void TqelCustomButtonList::SimulateClick(int index) {
    const TqelButtonListItem* it = FItems->Item(index);
    const TPoint c{(it->FIconRect.Left + it->FIconRect.Right) / 2,
                   (it->FIconRect.Top + it->FIconRect.Bottom) / 2};
    SetActiveIndex(index);
    Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(c.X, c.Y));
    Perform(WM_LBUTTONUP, 0, PointToLParam(c.X, c.Y));
}

void TqelCustomButtonList::KeyDown(uint16_t& key, TShiftState shift) {
    inherited::KeyDown(key, shift);
    // Keys with any modifier are left to the inherited handling, as are all keys while editing.
    if (!shift.Empty() || FEditing) return;
    const int n = FItems->Count();
    switch (key) {
    case VK_RETURN:
    case VK_SPACE:
        if (FActiveIndex >= 0) SimulateClick(FActiveIndex);
        break;
    case VK_ESCAPE: SetSelectedIndex(-1); break;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
        if (n == 0) break;
        const int step = key == VK_LEFT || key == VK_UP ? -1 : 1;
        // Starts from the hot item, or else the selection; with neither, Down or Right picks item
        // 0 and Up or Left picks the last item.
        int i = FActiveIndex >= 0 ? FActiveIndex : FSelectedIndex;
        // One full cycle at most: with every item disabled nothing is found.
        for (int k = 0; k < n; ++k) {
            // Wraps around: with 4 items, stepping forward from 3 gives (3 + 1 + 4) % 4 = 0, and
            // back from 0 gives 3.
            i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
            if (FItems->Item(i)->FEnabled) {
                SetActiveIndex(i);
                MakeVisible(i, false);
                break;
            }
        }
        break;
    }
    case VK_DELETE:
        // Only the hot item is deleted, and not during a drag.
        if (FOptions.Contains(qblAllowDelete) && !Dragging() && FActiveIndex >= 0)
            DeleteItem(FItems->Item(FActiveIndex));
        break;
    default: return;
    }
}

// ---- dragging ----

int TqelCustomButtonList::DropIndexAt(int y, int& lineY) const {
    // The returned index is the position a dropped item would take; lineY is where the insertion
    // line is drawn. An empty list always takes index 0 with the line at ItemSpace.
    const int s = FItemSpace, n = FItems->Count();
    lineY = -1;
    if (n == 0) {
        lineY = s;
        return 0;
    }
    // Outside the inner area nothing is accepted.
    if (y < s || y > GetHeight() - s) return -1;
    const int top = std::min(FTopIndex, n - 1);
    if (y < FItems->Item(top)->FIconRect.Top) {
        // Above the first shown item: the front of the list, even when it is scrolled.
        lineY = FItems->Item(top)->FIconRect.Top - s;
        return 0;
    }
    // Below the last item, counting both icon and caption, the drop goes to the end with the line
    // ItemSpace below that item.
    if (y > FItems->Item(n - 1)->FIconRect.Bottom && y > ItemBottom(n - 1)) {
        lineY = ItemBottom(n - 1) + s;
        return n;
    }
    for (int k = top + 1; k < n; ++k) {
        // The gap between two items: with ItemSpace 5, item 1 ending at 62 and item 2's icon
        // starting at 72, any y from 62 to 72 gives index 2 and a line at 67. A point over an item
        // gives -1.
        if (y >= ItemBottom(k - 1) && y <= FItems->Item(k)->FIconRect.Top) {
            lineY = FItems->Item(k)->FIconRect.Top - s;
            return k;
        }
    }
    return -1;
}

void TqelCustomButtonList::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
    accept = false;
    auto* src = dynamic_cast<TqelCustomButtonList*>(source);
    // Items are taken from any button list; from another list only when this one has
    // qblAcceptItems.
    if (!src || FEditing || (src != this && !FOptions.Contains(qblAcceptItems))) return;
    if (state == dsDragLeave) {
        FDropIndex = -1;
        FDropLineY = -1;
        FUpPressed = FDownPressed = false;
        Invalidate();
        return;
    }
    const int s = FItemSpace;
    // Within 2 * ItemSpace of an edge that can scroll, the drag scrolls through the timer instead
    // of showing a drop position; the timer is started only when idle so repeated DragOver calls
    // do not restart its interval.
    if ((y < 2 * s && FCanScrollUp) || (y > GetHeight() - 2 * s && FCanScrollDown)) {
        FDropIndex = -1;
        FDropLineY = -1;
        const bool up = y < 2 * s;
        FUpPressed = up;
        FDownPressed = !up;
        if (!FScrollTimer || !FScrollTimer->GetEnabled()) StartScrollTimer(150);
        Invalidate();
        return;
    }
    FUpPressed = FDownPressed = false;
    int lineY;
    const int index = DropIndexAt(y, lineY);
    const bool changed = index != FDropIndex || lineY != FDropLineY;
    FDropIndex = index;
    FDropLineY = index >= 0 ? lineY : -1;
    accept = index != -1;
    const int hot = ItemAt({x, y});
    // The item under the cursor becomes hot during the drag; a moved drop line alone needs just a
    // repaint.
    if (hot != FActiveIndex)
        SetActiveIndex(hot);
    else if (changed)
        Invalidate();
    if (accept && src->FOptions.Contains(qblAllowDragCopy)) {
        // The source list decides copy or move from the Ctrl key at each DragOver, and its drag
        // cursor shows which one applies.
        src->FCopyMode = KeyboardStateToShiftState().Contains(ssCtrl);
        src->SetDragCursor(src->FCopyMode ? crMultiDrag : crDrag);
    }
}

void TqelCustomButtonList::DragDrop(TObject* source, int x, int y) {
    inherited::DragDrop(source, x, y);
    auto* src = dynamic_cast<TqelCustomButtonList*>(source);
    // Any refused or unusable drop still ends in ResetDrag, so no drop line or pressed flag stays
    // behind.
    if (!src || FEditing || !FOptions.Contains(qblAcceptItems)) {
        ResetDrag();
        return;
    }
    int lineY;
    int target = DropIndexAt(y, lineY);
    const int pressed = src->FPressedIndex;
    if (target < 0 || pressed < 0 || pressed >= src->FItems->Count()) {
        ResetDrag();
        return;
    }
    TqelButtonListItem* item = src->FItems->Item(pressed);
    // Within one list the item leaves its old place first, so a later target shifts up one.
    // Example: item 1 dropped into the gap before item 3 gives target 2, which places it after the
    // old item 2.
    if (src == this && target > pressed) --target;
    if (src->FCopyMode)
        CopyItem(item, target, src);
    else
        MoveItem(item, target, src);
    ResetDrag();
    if (src != this) src->ResetDrag();
}

void TqelCustomButtonList::DoEndDrag(TObject* target, int x, int y) {
    inherited::DoEndDrag(target, x, y);
    ResetDrag();
}

void TqelCustomButtonList::MoveItem(TqelButtonListItem* item, int target, TqelCustomButtonList* source) {
    const int from = item->GetIndex();
    bool accept = true;
    if (source == this) {
        // Within one list OnMoveItem fires once and can veto; a drop onto its own position does
        // nothing.
        FOnMoveItem(this, item, this, this, from, target, accept);
        if (!accept || from == target) return;
        // The hot and selected items go with the item they mark.
        const int sel = FSelectedIndex, act = FActiveIndex;
        // Maps an old index to its new one. Example with from 1 and target 3: 1 becomes 3, 2
        // becomes 1, 3 becomes 2, and 0 stays 0.
        auto follow = [&](int i) {
            if (i == from) return target;
            if (from < i && i <= target) return i - 1;
            if (target <= i && i < from) return i + 1;
            return i;
        };
        item->SetIndex(target);
        FSelectedIndex = sel >= 0 ? follow(sel) : -1;
        FActiveIndex = act >= 0 ? follow(act) : -1;
        Rebuild();
        return;
    }
    // Across lists the source's OnMoveItem fires first and then this list's, and either can veto;
    // the item is then copied in here and deleted from the source.
    source->FOnMoveItem(this, item, source, this, from, target, accept);
    if (!accept) return;
    FOnMoveItem(this, item, source, this, from, target, accept);
    if (!accept) return;
    auto* copy = FItems->InsertItem(std::clamp(target, 0, FItems->Count()));
    copy->Assign(item);
    // Marks at or after the insertion point move down one, so they keep marking the same items.
    if (target <= FSelectedIndex) ++FSelectedIndex;
    if (target <= FActiveIndex) ++FActiveIndex;
    // In the source the moved item's marks are cleared and later marks move up one before the item
    // is deleted.
    if (source->FSelectedIndex == from)
        source->FSelectedIndex = -1;
    else if (source->FSelectedIndex > from)
        --source->FSelectedIndex;
    if (source->FActiveIndex == from)
        source->FActiveIndex = -1;
    else if (source->FActiveIndex > from)
        --source->FActiveIndex;
    delete item;
    source->Rebuild();
    Rebuild();
}

void TqelCustomButtonList::CopyItem(TqelButtonListItem* item, int target, TqelCustomButtonList* source) {
    bool accept = true;
    // A copy within one list fires OnCopyItem once; across lists the source fires first, and
    // either can veto.
    if (source != this) {
        source->FOnCopyItem(this, item, source, this, item->GetIndex(), target, accept);
        if (!accept) return;
    }
    FOnCopyItem(this, item, source, this, item->GetIndex(), target, accept);
    if (!accept) return;
    auto* copy = FItems->InsertItem(std::clamp(target, 0, FItems->Count()));
    copy->Assign(item);
    if (target <= FSelectedIndex) ++FSelectedIndex;
    if (target <= FActiveIndex) ++FActiveIndex;
    // AfterCopyItem gets the new item, already filled in by Assign.
    FAfterCopyItem(this, copy);
    source->Rebuild();
    Rebuild();
}

void TqelCustomButtonList::DeleteItem(TqelButtonListItem* item) {
    if (!item) return;
    // With qblConfirmDelete, any answer other than Yes keeps the item.
    if (FOptions.Contains(qblConfirmDelete) &&
        MessageDlg(Format("Are you sure you want to delete '%s'?", {item->FCaption}), mtWarning,
                   {mbYes, mbNo}) != mrYes)
        return;
    const int index = item->GetIndex();
    bool accept = true;
    // OnDeleteItem gets -1 as the target, since the item goes nowhere.
    FOnDeleteItem(this, item, this, this, index, -1, accept);
    if (!accept) return;
    // Indexes after the deleted item move up; a deleted selection or hot item is gone.
    if (FSelectedIndex == index)
        FSelectedIndex = -1;
    else if (FSelectedIndex > index)
        --FSelectedIndex;
    if (FActiveIndex == index)
        FActiveIndex = -1;
    else if (FActiveIndex > index)
        --FActiveIndex;
    if (FPressedIndex == index) FPressedIndex = -1;
    delete item;
}

void TqelCustomButtonList::EditItemCaption(int index) {
    if (!GetEnabled() || !GetVisible() || FEditing || ComponentState().Contains(csDesigning)) return;
    if (index < 0 || index >= FItems->Count() || !FItems->Item(index)->FEnabled) return;
    MakeVisible(index, false);
    TqelButtonListItem* item = FItems->Item(index);
    // The edit box spans the full width inside ItemSpace at the caption's height.
    TRect r = item->FCaptionRect;
    r.Left = FItemSpace;
    r.Right = GetWidth() - FItemSpace;
    // Example: a font height of -11 gives 8 + 22 = 30, so a shorter caption area is made 30 high;
    // a taller one just gets 4 more pixels.
    const int minHeight = 8 - 2 * GetFont()->GetHeight();
    if (r.Height() < minHeight)
        r.Bottom = r.Top + minHeight;
    else
        r.Bottom += 4;
    std::string text = item->FCaption;
    TFont font;
    font.Assign(GetFont());
    font.SetColor(clBlack);
    // FEditing blocks mouse, key, drag and accelerator handling while the edit box runs.
    FEditing = true;
    const bool accepted = EditInPlace(this, r, text, taCenter, clWindow, &font, bsSingle, false);
    FEditing = false;
    // The item may have been deleted or moved while the edit ran, so the new caption is applied
    // only when the same item is still at that index.
    if (!accepted || index >= FItems->Count() || FItems->Item(index) != item) return;
    FOnRenameItem(this, item, text);
    item->SetCaption(text);
}

void TqelCustomButtonList::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_QELLISTGROUP: {
        // Another list in the same group announced a kept selection, so this list drops its own
        // kept selection.
        auto* sender = dynamic_cast<TqelCustomButtonList*>(reinterpret_cast<TObject*>(m.LParam));
        if (sender && sender != this && static_cast<int>(m.WParam) == FGroupIndex &&
            FOptions.Contains(qblKeepSelected) && FSelectedIndex >= 0) {
            FSelectedIndex = -1;
            Invalidate();
        }
        return;
    }
    case CM_DIALOGCHAR:
        // Alt plus an accelerator letter clicks the first enabled item whose caption has that
        // accelerator.
        if ((m.LParam & AltKeyData) && FOptions.Contains(qblAccelChars) && GetEnabled()) {
            for (int i = 0; i < FItems->Count(); ++i) {
                if (!FItems->Item(i)->FEnabled ||
                    !IsAccel(static_cast<uint32_t>(m.WParam), FItems->Item(i)->FCaption))
                    continue;
                // A list on a button page first brings its page forward; when the bar refuses the
                // switch, nothing happens.
                if (auto* page = dynamic_cast<TqelButtonPage*>(FParent); page && page->Bar()) {
                    page->Bar()->SetActivePage(page);
                    if (page->Bar()->GetActivePage() != page) return;
                }
                MakeVisible(i, false);
                const TqelButtonListItem* it = FItems->Item(i);
                SetCursorPos(ClientToScreen({(it->FIconRect.Left + it->FIconRect.Right) / 2,
                                             (it->FIconRect.Top + it->FIconRect.Bottom) / 2})
                                 .X,
                             ClientToScreen({0, (it->FIconRect.Top + it->FIconRect.Bottom) / 2}).Y);
                // The cursor is moved onto the icon and pending messages are processed so the
                // hover handling runs; the item is clicked only if it still exists afterwards, and
                // Result 1 marks the key as used.
                Application->ProcessMessages();
                if (i < FItems->Count()) SimulateClick(i);
                m.Result = 1;
                return;
            }
        }
        break;
    case CM_ENABLEDCHANGED:
        inherited::Dispatch(m);
        Invalidate();
        return;
    case CM_FONTCHANGED:
        inherited::Dispatch(m);
        Rebuild();
        return;
    case CM_MOUSELEAVE:
        inherited::Dispatch(m);
        if (FScrollTimer) FScrollTimer->SetEnabled(false);
        return;
    case CM_SHOWINGCHANGED:
        inherited::Dispatch(m);
        if (Showing() && FSelectedIndex >= 0) MakeVisible(FSelectedIndex, false);
        return;
    // A context menu clears the hot mark and is then passed on to the inherited handling.
    case WM_CONTEXTMENU: SetActiveIndex(-1); break;
    // Paint fills the whole client, so background erasing is skipped.
    case WM_ERASEBKGND: m.Result = 1; return;
    // The control asks for arrows and all keys, so Return, Escape and arrows reach KeyDown instead
    // of the dialog.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTALLKEYS; return;
    case CM_HINTSHOW: {
        auto* info = reinterpret_cast<THintInfo*>(m.LParam);
        // Flyout hints show the hot item's full caption where it is cut: with word wrap when it
        // runs past the bottom edge, otherwise when its text is wider than the room to the right
        // of where it starts.
        if (!info || !FOptions.Contains(qblFlyoutHints) || FActiveIndex < 0) break;
        const TqelButtonListItem* it = FItems->Item(FActiveIndex);
        const TRect c = it->FCaptionRect;
        bool show = false;
        if (FOptions.Contains(qblWordWrap)) {
            show = c.Top < GetHeight() && c.Bottom > GetHeight();
        } else {
            TBitmap b(1, 1);
            b.GetCanvas()->SetFont(GetFont());
            show = b.GetCanvas()->TextWidth(it->FCaption) > GetWidth() - c.Left;
        }
        if (show) {
            info->HintPos = ClientToScreen({c.Left, c.Top});
            info->HintMaxWidth = c.Width();
            info->HintStr = it->FCaption;
            info->CursorRect = c;
            m.Result = 0;
            return;
        }
        break;
    }
    default: break;
    }
    inherited::Dispatch(m);
}

QEL_IMPLEMENT_CLASS(TqelButtonList, [](auto& c) {
    using L = TqelCustomButtonList;
    Publish(c, {"Action", "Align", "Anchors"});
    c.Object("Background", &L::GetBackground, &L::SetBackground);
    Publish(c, {"BiDiMode"});
    // Each default here matches a value set in the TqelCustomButtonList constructor, so an
    // unchanged property is not written to form files.
    c.Property("Color", &TControl::GetColor, &TControl::SetColor).Default(clBtnShadow);
    Publish(c, {"Constraints"});
    c.Property("DragLineColor", &L::GetDragLineColor, &L::SetDragLineColor).Default(clBlack);
    Publish(c, {"Enabled", "Font"});
    c.Property("FrameBottomColor", &L::GetFrameBottomColor, &L::SetFrameBottomColor).Default(clBlack);
    c.Property("FrameTopColor", &L::GetFrameTopColor, &L::SetFrameTopColor).Default(clBtnFace);
    c.Property("GroupIndex", &L::GetGroupIndex, &L::SetGroupIndex).Default(0);
    c.Object("HighlightActive", &L::GetHighlightActive, &L::SetHighlightActive);
    c.Object("HighlightSelected", &L::GetHighlightSelected, &L::SetHighlightSelected);
    c.Property("ItemSpace", &L::GetItemSpace, &L::SetItemSpace).Default(5);
    // Items come before SelectedIndex so that the selection is read after the items it points at.
    c.Object("Items", &L::GetItems, &L::SetItems);
    c.Property("LargeImages", &L::GetLargeImages, &L::SetLargeImages);
    c.Property("Options", &L::GetOptions, &L::SetOptions)
        .Default(TqelButtonListOptions{qblAcceptItems, qblAllowDrag, qblWordWrap});
    c.Property("ParentColor", &TControl::GetParentColor, &TControl::SetParentColor).Default(false);
    c.Property("ParentFont", &TControl::GetParentFont, &TControl::SetParentFont).Default(false);
    Publish(c, {"PopupMenu"});
    c.Property("ScrollButtonStyle", &L::GetScrollButtonStyle, &L::SetScrollButtonStyle).Default(qsbDefault);
    c.Property("SelectedIndex", &L::GetSelectedIndex, &L::SetSelectedIndex).Default(-1);
    Publish(c, {"ShowHint"});
    c.Property("SmallImages", &L::GetSmallImages, &L::SetSmallImages);
    c.Property("SoundList", &L::GetSoundList, &L::SetSoundList);
    Publish(c, {"TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    c.Property("ViewStyle", &L::GetViewStyle, &L::SetViewStyle).Default(qbvIcon);
    Publish(c, {"Visible"});
    c.Event("AfterCopyItem", &L::GetAfterCopyItem, &L::SetAfterCopyItem);
    c.Event("OnActivateItem", &L::GetOnActivateItem, &L::SetOnActivateItem);
    Publish(c, {"OnClick", "OnContextPopup", "OnDblClick"});
    c.Event("OnClickItem", &L::GetOnClickItem, &L::SetOnClickItem);
    c.Event("OnCopyItem", &L::GetOnCopyItem, &L::SetOnCopyItem);
    c.Event("OnDblClickItem", &L::GetOnDblClickItem, &L::SetOnDblClickItem);
    c.Event("OnDeleteItem", &L::GetOnDeleteItem, &L::SetOnDeleteItem);
    Publish(c, {"OnEnter", "OnExit"});
    c.Event("OnMoveItem", &L::GetOnMoveItem, &L::SetOnMoveItem);
    c.Event("OnRenameItem", &L::GetOnRenameItem, &L::SetOnRenameItem);
    c.Event("OnSelectItem", &L::GetOnSelectItem, &L::SetOnSelectItem);
    c.Event("OnUnselectItem", &L::GetOnUnselectItem, &L::SetOnUnselectItem);
})

} // namespace qel
