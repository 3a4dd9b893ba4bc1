/*
 * Keeps a tree of menu items, each owned by its parent, under a TMenu that owns the root item, and
 * converts shortcuts to and from their key names. Every setter of an item reports to the root's
 * TMenu through MenuChanged; TMenu counts the change and fires OnChange, and TMainMenu also tells
 * each form showing it to redraw its bar. Popup and TrackMenuBar both go through RunTracker, which
 * shows a TMenuWindow, installs a message hook that sends keys and mouse input to HandleKey and
 * HandleMouse, and runs a modal loop until the shared TTracker is marked Done. Only one menu is
 * tracked at a time, through GTracker, and the chosen item is clicked only after every menu window
 * has closed.
 */
#include "platform/controls/menus.h"

#include <algorithm>
#include <cctype>

#include "platform/controls/actions.h"
#include "platform/controls/forms.h"
#include "platform/controls/menuhandles.h"
#include "platform/core/filer.h"
#include "platform/core/strutils.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/imagelist.h"

namespace qel {

// ---- shortcuts and captions ---------------------------------------------------------------------------

TShortCut ShortCut(uint16_t key, TShiftState shift) {
    // A key code with any bit in the high byte does not fit the shortcut's low byte, so the answer
    // is 0, meaning no shortcut; otherwise, for example, 'S' with ssCtrl gives 'S' | scCtrl.
    if (key & 0xFF00) return 0;
    TShortCut r = key;
    if (shift.Contains(ssShift)) r |= scShift;
    if (shift.Contains(ssCtrl)) r |= scCtrl;
    if (shift.Contains(ssAlt)) r |= scAlt;
    return r;
}

void ShortCutToKey(TShortCut shortCut, uint16_t& key, TShiftState& shift) {
    // This is the inverse of ShortCut: the low byte is the key and each modifier bit becomes a
    // shift flag. The shift state is reset first so that no flag from the caller's earlier value
    // survives.
    key = shortCut & 0xFF;
    shift = {};
    if (shortCut & scShift) shift += ssShift;
    if (shortCut & scCtrl) shift += ssCtrl;
    if (shortCut & scAlt) shift += ssAlt;
}

namespace {

struct TKeyName {
    // One entry of the name table: a virtual-key code and the text shown for it in menus.
    uint16_t Key;
    const char* Name;
};
// Names for keys that are not letters, digits or F1..F12. Both KeyName and the parser in
// TextToShortCut search this table, so a name added here is shown and read back alike.
const TKeyName KeyNames[] = {
    {VK_BACK, "BkSp"},      {VK_TAB, "Tab"},        {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},
    {VK_SPACE, "Space"},    {VK_PRIOR, "PgUp"},     {VK_NEXT, "PgDn"},    {VK_END, "End"},
    {VK_HOME, "Home"},      {VK_LEFT, "Left"},      {VK_UP, "Up"},        {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},      {VK_INSERT, "Ins"},     {VK_DELETE, "Del"},   {VK_ADD, "Num +"},
    {VK_SUBTRACT, "Num -"}, {VK_MULTIPLY, "Num *"}, {VK_DIVIDE, "Num /"}, {VK_OEM_PLUS, "="},
    {VK_OEM_MINUS, "-"},    {VK_OEM_COMMA, ","},    {VK_OEM_PERIOD, "."}, {VK_OEM_2, "/"},
};

std::string KeyName(uint16_t key) {
    // Letters and digits name themselves and F-keys are numbered from VK_F1, so VK_F5 gives "F" +
    // (VK_F5 - VK_F1 + 1) = "F5". A key found nowhere gives an empty string, and ShortCutToText
    // treats that as a shortcut without text.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return std::string(1, static_cast<char>(key));
    if (key >= VK_F1 && key <= VK_F12) return "F" + std::to_string(key - VK_F1 + 1);
    for (const TKeyName& k : KeyNames)
        if (k.Key == key) return k.Name;
    return {};
}

bool SameText(const std::string& a, const std::string& b) {
    // Compares without regard to ASCII letter case; strings of different lengths never match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

std::string ShortCutToText(TShortCut shortCut) {
    // Modifiers are always written in the order Shift, Ctrl, Alt, so 'O' | scCtrl | scShift reads
    // "Shift+Ctrl+O". A key without a name yields an empty string, and its modifiers are not shown
    // either.
    std::string name = KeyName(shortCut & 0xFF);
    if (name.empty()) return {};
    std::string r;
    if (shortCut & scShift) r += "Shift+";
    if (shortCut & scCtrl) r += "Ctrl+";
    if (shortCut & scAlt) r += "Alt+";
    return r + name;
}

TShortCut TextToShortCut(const std::string& text) {
    std::string rest = text;
    TShortCut mods = 0;
    // Modifier prefixes are stripped in any order and any case until none is left, so
    // "ctrl+Shift+s" leaves mods scCtrl | scShift and rest "s". A prefix is only taken when text
    // follows it, so "Ctrl+" alone stays as it is and, naming no key, gives 0.
    for (;;) {
        auto take = [&](const char* prefix, TShortCut bit) {
            size_t n = std::char_traits<char>::length(prefix);
            if (rest.size() > n && SameText(rest.substr(0, n), prefix)) {
                rest = rest.substr(n);
                mods |= bit;
                return true;
            }
            return false;
        };
        if (!take("Shift+", scShift) && !take("Ctrl+", scCtrl) && !take("Alt+", scAlt)) break;
    }
    // The remaining text is matched case-insensitively against the name of every key code from 1
    // to 255, and the lowest code whose name matches wins. Text that names no key gives 0, and any
    // modifiers already read are dropped with it.
    for (int key = 1; key < 256; ++key) {
        std::string name = KeyName(static_cast<uint16_t>(key));
        if (!name.empty() && SameText(name, rest)) return static_cast<TShortCut>(key | mods);
    }
    return 0;
}

char GetHotkey(const std::string& caption) {
    // A doubled "&&" stands for a literal ampersand and is skipped; the first single '&' marks the
    // hotkey. For example, "Save &As" gives 'A' and "R&&D" gives 0. The bound i + 1 < size means a
    // trailing '&' with nothing after it is never read past the end.
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[i + 1])));
    }
    return 0;
}

// ---- TMenuItem ----------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TMenuItem, [](auto& c) {
    // Each property, object and event is registered with its getter and setter. Default and Stored
    // tell the form streaming when a value needs writing.
    c.Property("Action", &TMenuItem::GetAction, &TMenuItem::SetAction);
    c.Property("AutoCheck", &TMenuItem::GetAutoCheck, &TMenuItem::SetAutoCheck).Default(false);
    c.Object("Bitmap", &TMenuItem::GetBitmap, &TMenuItem::SetBitmap).Stored(&TMenuItem::IsBitmapStored);
    c.Property("Break", &TMenuItem::GetBreak, &TMenuItem::SetBreak).Default(mbNone);
    c.Property("Caption", &TMenuItem::GetCaption, &TMenuItem::SetCaption).Stored(&TMenuItem::IsCaptionStored);
    c.Property("Checked", &TMenuItem::GetChecked, &TMenuItem::SetChecked)
        .Default(false)
        .Stored(&TMenuItem::IsCheckedStored);
    c.Property("Default", &TMenuItem::GetDefault, &TMenuItem::SetDefault).Default(false);
    c.Property("Enabled", &TMenuItem::GetEnabled, &TMenuItem::SetEnabled)
        .Default(true)
        .Stored(&TMenuItem::IsEnabledStored);
    c.Property("GroupIndex", &TMenuItem::GetGroupIndex, &TMenuItem::SetGroupIndex).Default(0);
    c.Property("HelpContext", &TMenuItem::GetHelpContext, &TMenuItem::SetHelpContext)
        .Default(0)
        .Stored(&TMenuItem::IsHelpContextStored);
    c.Property("Hint", &TMenuItem::GetHint, &TMenuItem::SetHint).Stored(&TMenuItem::IsHintStored);
    c.Property("ImageIndex", &TMenuItem::GetImageIndex, &TMenuItem::SetImageIndex)
        .Default(-1)
        .Stored(&TMenuItem::IsImageIndexStored);
    c.Property("RadioItem", &TMenuItem::GetRadioItem, &TMenuItem::SetRadioItem).Default(false);
    c.Property("ShortCut", &TMenuItem::GetShortCutValue, &TMenuItem::SetShortCutValue)
        .Default(0)
        .Stored(&TMenuItem::IsShortCutStored);
    c.Property("Visible", &TMenuItem::GetVisible, &TMenuItem::SetVisible)
        .Default(true)
        .Stored(&TMenuItem::IsVisibleStored);
    c.Event("OnClick", &TMenuItem::GetOnClick, &TMenuItem::SetOnClick).Stored(&TMenuItem::IsOnClickStored);
    c.Event("OnDrawItem", &TMenuItem::GetOnDrawItem, &TMenuItem::SetOnDrawItem);
    c.Event("OnMeasureItem", &TMenuItem::GetOnMeasureItem, &TMenuItem::SetOnMeasureItem);
})

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {
    // The counter is shared by all items and runs 1, 2, ... 0xEFFF, then wraps back to 1 (0xEFFF %
    // 0xEFFF + 1), so a Command is never 0.
    static int nextCommand = 0;
    // Command numbers stay below the range of system commands.
    nextCommand = nextCommand % 0xEFFF + 1;
    FCommand = nextCommand;
}

TMenuItem::~TMenuItem() {
    // Destroying comes first so that the Remove and MenuChanged calls reached during the teardown,
    // which both check csDestroying, send no change notices.
    Destroying();
    ReleaseMenuHandle(this);
    // Sub-items go with their parent.
    while (!FItems.empty()) {
        TMenuItem* c = FItems.back();
        FItems.pop_back();
        // The child's parent link is cleared before it is deleted, so its own destructor does not
        // try to Remove itself from this list while the list is being emptied.
        c->FParent = nullptr;
        delete c;
    }
    // Only at the end does the item detach itself from its own parent; the parent then reports the
    // change, unless it is being destroyed too.
    if (FParent) FParent->Remove(this);
}

TMenuItem* TMenuItem::Items(int index) const {
    // A negative index or one at or past Count throws EListError, naming the index.
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)];
}

TMenu* TMenuItem::GetParentMenu() const {
    // Walks up to the root. Only the root item carries FMenu, which the TMenu constructor sets, so
    // a tree that is not under a menu gives nullptr.
    const TMenuItem* i = this;
    while (i->FParent) i = i->FParent;
    return i->FMenu;
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
    // A null item is ignored. An item already in a tree is refused, because it must leave its
    // parent first. An item that is this one or one of its ancestors is refused as well, because
    // inserting it would make a cycle.
    if (!item) return;
    if (item->FParent) throw EInvalidOperation("Menu inserted twice");
    for (const TMenuItem* p = this; p; p = p->FParent)
        if (p == item) throw EInvalidOperation("A menu item cannot contain itself");
    // The index is clamped, so Insert(99, x) into three items appends x at position 3 and
    // Insert(-1, x) puts it first.
    index = std::clamp(index, 0, Count());
    FItems.insert(FItems.begin() + index, item);
    item->FParent = this;
    MenuChanged(true);
}

void TMenuItem::Delete(int index) {
    // Items throws on a bad index before anything changes. Remove clears the parent link, so the
    // deleted item's destructor does not look for this list again.
    TMenuItem* item = Items(index);
    Remove(item);
    delete item;
}

void TMenuItem::Remove(TMenuItem* item) {
    // An item that is not a direct child is ignored. While this item is being destroyed, removals
    // send no change notice.
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end()) return;
    FItems.erase(it);
    item->FParent = nullptr;
    if (!ComponentState().Contains(csDestroying)) MenuChanged(true);
}

void TMenuItem::Clear() {
    while (!FItems.empty()) Delete(Count() - 1);
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

int TMenuItem::GetMenuIndex() const {
    // The position among the parent's sub-items, or -1 for an item that has no parent.
    return FParent ? FParent->IndexOf(this) : -1;
}

void TMenuItem::SetMenuIndex(int v) {
    // Does nothing for an item without a parent. Otherwise the item is taken out first and the
    // target is clamped against the shortened list, so with three siblings SetMenuIndex(10) makes
    // the item last at 2. The parent reports a rebuild even when the position stays the same.
    if (!FParent) return;
    TMenuItem* p = FParent;
    auto& list = p->FItems;
    list.erase(std::find(list.begin(), list.end(), this));
    v = std::clamp(v, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + v, this);
    p->MenuChanged(true);
}

TMenuItem* TMenuItem::Find(const std::string& caption) const {
    // Looks only at direct sub-items and returns the first whose caption equals the given one
    // after StripHotkey, compared without regard to case.
    for (TMenuItem* i : FItems)
        if (SameText(StripHotkey(i->FCaption), StripHotkey(caption))) return i;
    return nullptr;
}

void TMenuItem::SetCaption(const std::string& v) {
    // Every setter returns early when the value is unchanged, so no notice is sent for it. rebuild
    // is true where the menu's layout can change (caption, visibility, default, shortcut, break,
    // bitmap) and false where only a row's drawing changes.
    if (v == FCaption) return;
    FCaption = v;
    MenuChanged(true);
}

void TMenuItem::SetChecked(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    // Checking a radio item unchecks the other radio items of its group under the same parent.
    if (v && FRadioItem) TurnSiblingsOff();
    MenuChanged(false);
}

void TMenuItem::TurnSiblingsOff() {
    // Only siblings are touched, and only those that are radio items with the same GroupIndex and
    // are checked. FChecked is set directly rather than through SetChecked, so the siblings do not
    // start this walk again.
    if (!FParent) return;
    for (TMenuItem* s : FParent->FItems)
        if (s != this && s->FRadioItem && s->FGroupIndex == FGroupIndex && s->FChecked) {
            s->FChecked = false;
            s->MenuChanged(false);
        }
}

void TMenuItem::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    MenuChanged(false);
}

void TMenuItem::SetVisible(bool v) {
    if (v == FVisible) return;
    FVisible = v;
    MenuChanged(true);
}

void TMenuItem::SetDefault(bool v) {
    if (v == FDefault) return;
    // At most one sub-item of a parent is the default. Every sibling's flag, this one's included,
    // is cleared directly without a notice of its own, and the single MenuChanged below covers
    // them all. Clearing the flag does not touch the siblings.
    if (v && FParent)
        for (TMenuItem* s : FParent->FItems) s->FDefault = false;
    FDefault = v;
    MenuChanged(true);
}

void TMenuItem::SetRadioItem(bool v) {
    if (v == FRadioItem) return;
    FRadioItem = v;
    // Turning on radio behaviour for an item that is already checked applies the
    // one-checked-per-group rule straight away.
    if (v && FChecked) TurnSiblingsOff();
    MenuChanged(false);
}

void TMenuItem::SetGroupIndex(int v) {
    if (v == FGroupIndex) return;
    FGroupIndex = v;
    // Moving a checked radio item into another group unchecks the members of its new group.
    if (FRadioItem && FChecked) TurnSiblingsOff();
    MenuChanged(false);
}

void TMenuItem::SetShortCut(TShortCut v) {
    if (v == FShortCut) return;
    FShortCut = v;
    MenuChanged(true);
}

void TMenuItem::SetBreak(TMenuBreak v) {
    if (v == FBreak) return;
    FBreak = v;
    MenuChanged(true);
}

void TMenuItem::SetImageIndex(int v) {
    if (v == FImageIndex) return;
    FImageIndex = v;
    MenuChanged(false);
}

TBitmap* TMenuItem::GetBitmap() const {
    // The bitmap is created on first read, even through this const getter. HasBitmap tests FBitmap
    // directly so that asking does not create one. The OnChange hook makes every later edit of the
    // picture rebuild the menu.
    if (!FBitmap) {
        FBitmap = std::make_unique<TBitmap>();
        FBitmap->SetOnChange(TNotifyEvent(const_cast<TMenuItem*>(this), &TMenuItem::BitmapChanged));
    }
    return FBitmap.get();
}

void TMenuItem::SetBitmap(TBitmap* v) {
    // The item keeps its own TBitmap and hands v to its Assign; the caller's pointer is never
    // stored.
    GetBitmap()->Assign(v);
}

bool TMenuItem::HasBitmap() const {
    return FBitmap && !FBitmap->Empty();
}

void TMenuItem::BitmapChanged(TObject*) {
    MenuChanged(true);
}

void TMenuItem::Click() {
    // A disabled item ignores clicks.
    if (!FEnabled) return;
    TBasicAction* action = GetAction();
    // An item linked to an action runs it (the action checks an AutoCheck item through the link),
    // unless the item has an OnClick of its own.
    if (action && (!FOnClick || FOnClick == action->GetOnExecute())) {
        FActionLink->Execute(this);
        return;
    }
    // AutoCheck flips the check, except that a checked radio item stays checked when clicked
    // again, so a group always keeps one item on.
    if (FAutoCheck && !(FRadioItem && FChecked)) SetChecked(!FChecked);
    FOnClick(this);
}

void TMenuItem::MenuChanged(bool rebuild) {
    // No notices are sent while the item is being destroyed or loaded. Notices go to the root's
    // TMenu, unless that menu is itself being destroyed.
    if (ComponentState().Contains(csDestroying) || ComponentState().Contains(csLoading)) return;
    TMenu* m = GetParentMenu();
    if (m && !m->ComponentState().Contains(csDestroying)) m->MenuChanged(this, this, rebuild);
}

TComponent* TMenuItem::GetParentComponent() const {
    // For streaming, top-level items name their TMenu as parent and deeper items name their parent
    // item.
    if (FParent && FParent->FMenu) return FParent->FMenu;
    return FParent;
}

void TMenuItem::SetParentComponent(TComponent* value) {
    // The item leaves its current parent, then joins the menu's root item or the given item. Any
    // other kind of value leaves it detached.
    if (FParent) FParent->Remove(this);
    if (auto* m = dynamic_cast<TMenu*>(value))
        m->GetItems()->Add(this);
    else if (auto* i = dynamic_cast<TMenuItem*>(value))
        i->Add(this);
}

void TMenuItem::ReadState(TReader* reader) {
    // The item is attached to the reader's parent before its own properties are read.
    if (reader->Parent() && reader->Parent() != this) SetParentComponent(reader->Parent());
    TComponent::ReadState(reader);
}

void TMenuItem::GetChildren(const TGetChildProc& proc, TComponent* root) {
    // Reports only the sub-items owned by root, in order; items with another owner are streamed by
    // that owner.
    for (TMenuItem* i : FItems)
        if (i->Owner() == root) proc(i);
}

// ---- TMenu --------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TMenu)

TMenu::TMenu(TComponent* owner) : TComponent(owner), FItems(std::make_unique<TMenuItem>(nullptr)) {
    // The back link from the root item is what lets GetParentMenu, and so each item's MenuChanged,
    // reach this menu.
    FItems->FMenu = this;
}

TMenu::~TMenu() {
    // Once Destroying has run, the item tree's teardown sends no notices back into this menu,
    // because TMenuItem::MenuChanged checks the menu's state.
    Destroying();
    FItems.reset();
}

void TMenu::SetImages(TCustomImageList* v) {
    // A free notification on the image list lets Notification clear FImages if the list is
    // destroyed first. Every real change rebuilds the whole menu.
    if (v == FImages) return;
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = v;
    if (FImages) FImages->FreeNotification(this);
    MenuChanged(this, nullptr, true);
}

void TMenu::SetOwnerDraw(bool v) {
    if (v == FOwnerDraw) return;
    FOwnerDraw = v;
    MenuChanged(this, nullptr, true);
}

void TMenu::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FImages) SetImages(nullptr);
}

void TMenu::DefineProperties(TFiler* filer) {
    TComponent::DefineProperties(filer);
    // Where the designer showed the menu on its form: kept so form files read and write back alike.
    filer->DefineProperty(
        "Left", [this](TReader* r) { FDesignLeft = static_cast<int>(r->ReadInteger()); },
        [this](TWriter* w) { w->WriteInteger(FDesignLeft); }, FDesignLeft != 0);
    filer->DefineProperty(
        "Top", [this](TReader* r) { FDesignTop = static_cast<int>(r->ReadInteger()); },
        [this](TWriter* w) { w->WriteInteger(FDesignTop); }, FDesignTop != 0);
}

void TMenu::GetChildren(const TGetChildProc& proc, TComponent* root) {
    FItems->GetChildren(proc, root);
}

namespace {
TMenuItem* FindShortCutIn(TMenuItem* items, TShortCut shortCut) {
    // Searches depth first in row order, and an item is tested before its own sub-items. Hidden
    // and disabled items are found too; ItemUsable filters them out afterwards.
    for (int i = 0; i < items->Count(); ++i) {
        TMenuItem* it = items->Items(i);
        if (it->GetShortCut() == shortCut) return it;
        if (TMenuItem* sub = FindShortCutIn(it, shortCut)) return sub;
    }
    return nullptr;
}
bool ItemUsable(TMenuItem* item) {
    // Checks the item and each ancestor below the root. The root has no parent, so its own flags
    // are never consulted.
    for (TMenuItem* p = item; p && p->GetParent(); p = p->GetParent())
        if (!p->GetEnabled() || !p->GetVisible()) return false;
    return true;
}
} // namespace

TMenuItem* TMenu::FindShortCut(TShortCut shortCut) const {
    // Shortcut 0 means "none", so items without a shortcut can never match.
    if (!shortCut) return nullptr;
    return FindShortCutIn(FItems.get(), shortCut);
}

bool TMenu::IsShortCut(uint32_t msg, uint16_t key, intptr_t keyData) {
    // Only key-down messages can trigger a shortcut. Alt is taken from the key data bit and added
    // to the keyboard's shift state.
    if (msg != WM_KEYDOWN && msg != WM_SYSKEYDOWN) return false;
    TShiftState shift = KeyboardStateToShiftState();
    if (keyData & AltKeyData) shift += ssAlt;
    TShortCut sc = ShortCut(key, shift);
    TMenuItem* item = FindShortCut(sc);
    // Disabled or hidden items (or items under disabled or hidden parents) do not run.
    if (!item || !ItemUsable(item)) return false;
    // The parents see the click first (they may update the item); look the item up again after.
    std::vector<TMenuItem*> chain;
    // The chain holds the ancestors from the item's parent up to, but not including, the root,
    // innermost first. It is walked in reverse, so the outermost parent is clicked first, as when
    // the menus open.
    for (TMenuItem* p = item->GetParent(); p && p->GetParent(); p = p->GetParent()) chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->Click();
    item = FindShortCut(sc);
    // If the parents' clicks hid, disabled or removed the item, the key still counts as handled
    // but nothing runs.
    if (!item || !ItemUsable(item)) return true;
    item->Click();
    return true;
}

void TMenu::MenuChanged(TObject* sender, TMenuItem* source, bool rebuild) {
    (void)source;
    (void)rebuild;
    // Source and rebuild are ignored here; every change only bumps the counter and fires OnChange
    // with the sender.
    ++FChangeCount;
    OnChange(sender);
}

// ---- menu windows and tracking -------------------------------------------------------------------------

namespace {

constexpr int FrameWidth = 3;   // raised edge and a pixel of margin
// A column of rows sits between the frame and the caption text; Layout widens it for images and
// bitmaps.
constexpr int CheckColumn = 16; // check marks and radio bullets
constexpr int ArrowColumn = 16; // sub-menu arrows
constexpr int SeparatorHeight = 8;

// The state of the popup menu being tracked (one at a time, GUI thread).
struct TTracker {
    // The popup menu being tracked, or nullptr for a menu-bar drop-down, or once the menu is
    // destroyed while open.
    TPopupMenu* Menu = nullptr;
    // Open windows from the outermost (index 0) to the innermost sub-menu; the index is called the
    // level below.
    std::vector<std::unique_ptr<TMenuWindow>> Windows;
    // Chosen is set only by Choose, together with Done; Done alone, as set by Cancel, leaves it
    // null.
    TMenuItem* Chosen = nullptr;
    bool Done = false;
    HHOOK Hook = nullptr;
    // A drop-down of a form's menu bar: Left and Right, or the mouse over another bar item, move on.
    TCustomForm* BarForm = nullptr;
    TMenuItem* BarItem = nullptr;
    // Switch is -1 or +1 to move to the previous or next bar item; SwitchTo is a bar item picked
    // by the mouse.
    int Switch = 0;
    TMenuItem* SwitchTo = nullptr;
};
// GTracker points at the caller's TTracker while RunTracker runs and is null otherwise; Popup and
// TrackMenuBar start nothing while it is set.
TTracker* GTracker = nullptr;
// The hook handle handed on to CallNextHookEx for messages the menu does not take.
HHOOK GMenuHook = nullptr;

bool Selectable(TMenuItem* item) {
    // Separators (and null) can never be highlighted by keys or mouse. Disabled rows can be
    // highlighted, but Choose refuses them.
    return item && !item->IsLine();
}

// The picture given to a row for its current check state, or null.
HBITMAP RowPicture(const TMenuItem* item) {
    // The bitmap set for the row's current check state through SetMenuItemBitmaps, or null.
    HBITMAP unchecked = nullptr, checked = nullptr;
    GetMenuItemBitmaps(item, &unchecked, &checked);
    return item->GetChecked() ? checked : unchecked;
}

bool HasSubItems(TMenuItem* item) {
    // Only visible sub-items count, so an item whose sub-items are all hidden behaves as a plain
    // command: it gets no arrow and opens no window.
    if (!item) return false;
    for (int i = 0; i < item->Count(); ++i)
        if (item->Items(i)->GetVisible()) return true;
    return false;
}

void CloseFrom(size_t level) {
    // Hides and destroys every window at the given level and deeper, so level 0 closes them all.
    TTracker& t = *GTracker;
    while (t.Windows.size() > level) {
        t.Windows.back()->Hide();
        t.Windows.pop_back();
    }
    // RunTracker ends tracking when the first window loses the capture, so the capture is given
    // back to it if nobody holds it.
    if (!t.Windows.empty() && GetCapture() == nullptr) SetCapture(t.Windows.front()->Handle());
}

void OpenSubMenu(size_t level, bool selectFirst) {
    // Opens the sub-menu of the selected row in the window at the given level.
    TTracker& t = *GTracker;
    TMenuWindow* w = t.Windows[level].get();
    int sel = w->GetSelected();
    if (sel < 0) return;
    TMenuItem* item = w->Rows()[static_cast<size_t>(sel)];
    if (!HasSubItems(item) || !item->GetEnabled()) return;
    // When that sub-menu is already open, it is kept, and at most its first selectable row is
    // selected.
    if (t.Windows.size() > level + 1 && t.Windows[level + 1]->MenuItems() == item) {
        if (selectFirst && t.Windows[level + 1]->GetSelected() < 0) {
            auto& rows = t.Windows[level + 1]->Rows();
            for (size_t i = 0; i < rows.size(); ++i)
                if (Selectable(rows[i])) {
                    t.Windows[level + 1]->SetSelected(static_cast<int>(i));
                    break;
                }
        }
        return;
    }
    CloseFrom(level + 1);
    // The click can close the menu or end tracking entirely, so both are checked before a window
    // is built.
    item->Click(); // a parent item hears of its sub-menu opening (it may update the items)
    if (!GTracker || t.Done) return;
    auto sub = std::make_unique<TMenuWindow>(nullptr, item);
    sub->SetFont(Screen->GetMenuFont());
    sub->Layout();
    TRect r = w->ItemRect(item);
    // The sub-menu opens at the row's right edge. It is raised by the frame width so its first row
    // lines up with the parent row.
    TPoint p = w->ClientToScreen({r.Right, r.Top - FrameWidth});
    sub->ShowAt(p, paLeft);
    // Off the right edge of the screen: open to the left of the parent instead.
    if (sub->GetLeft() < p.X) {
        TPoint lp = w->ClientToScreen({r.Left, r.Top - FrameWidth});
        sub->SetBounds(std::max(0, lp.X - sub->GetWidth()), sub->GetTop(), sub->GetWidth(), sub->GetHeight());
    }
    if (selectFirst) {
        auto& rows = sub->Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (Selectable(rows[i])) {
                sub->SetSelected(static_cast<int>(i));
                break;
            }
    }
    t.Windows.push_back(std::move(sub));
}

void Choose(TMenuItem* item) {
    TTracker& t = *GTracker;
    // Disabled items and separators cannot be chosen, and the menu stays open. A chosen item only
    // ends the loop; it runs after tracking.
    if (!item || !item->GetEnabled() || item->IsLine()) return;
    t.Chosen = item;
    t.Done = true;
}

void Cancel() {
    // Ends tracking with nothing chosen.
    if (GTracker) GTracker->Done = true;
}

// The innermost open window containing a screen point, and its level.
int WindowAt(TPoint screen) {
    TTracker& t = *GTracker;
    // Searches from the innermost window outwards, because a sub-menu can overlap its parent.
    for (size_t i = t.Windows.size(); i-- > 0;)
        if (t.Windows[i]->BoundsRect().Contains(screen)) return static_cast<int>(i);
    return -1;
}

void MoveSelection(TMenuWindow* w, int delta) {
    auto& rows = w->Rows();
    int n = static_cast<int>(rows.size());
    // Moves to the next selectable row in either direction, wrapping at both ends. With nothing
    // selected, +1 starts at row 0 and -1 at the last row. For example, with 4 rows, cur 3 and +1
    // gives (3 + 1 + 4) % 4 = 0. After n steps it gives up, so a window of separators keeps its
    // selection.
    if (n == 0) return;
    int cur = w->GetSelected();
    for (int step = 0; step < n; ++step) {
        cur = cur < 0 ? (delta > 0 ? 0 : n - 1) : (cur + delta + n) % n;
        if (Selectable(rows[static_cast<size_t>(cur)])) {
            w->SetSelected(cur);
            return;
        }
    }
}

void HandleKey(uint16_t key) {
    TTracker& t = *GTracker;
    // Keys always act on the innermost open window.
    size_t level = t.Windows.size() - 1;
    TMenuWindow* w = t.Windows[level].get();
    int sel = w->GetSelected();
    TMenuItem* item = sel >= 0 ? w->Rows()[static_cast<size_t>(sel)] : nullptr;
    switch (key) {
    case VK_DOWN: MoveSelection(w, 1); return;
    case VK_UP: MoveSelection(w, -1); return;
    case VK_HOME:
        // Home and End clear the selection first, so MoveSelection starts from the top or the
        // bottom.
        w->SetSelected(-1);
        MoveSelection(w, 1);
        return;
    case VK_END:
        w->SetSelected(-1);
        MoveSelection(w, -1);
        return;
    case VK_RIGHT:
        // Right opens the selected row's sub-menu; in a bar drop-down, a row without one moves on
        // to the next bar item instead.
        if (HasSubItems(item))
            OpenSubMenu(level, true);
        else if (t.BarForm) {
            t.Switch = 1;
            t.Done = true;
        }
        return;
    case VK_LEFT:
        // Left closes the innermost sub-menu, or in a bar's first drop-down moves to the previous
        // bar item. Escape closes one level, then the whole menu.
        if (level > 0)
            CloseFrom(level);
        else if (t.BarForm) {
            t.Switch = -1;
            t.Done = true;
        }
        return;
    case VK_ESCAPE:
        if (level > 0)
            CloseFrom(level);
        else
            Cancel();
        return;
    case VK_F1: {
        // Help for the selected item: its context, else its parents'; the menu stays open.
        int context = 0;
        // The search stops at the first non-zero context. With nothing selected, item is null and
        // no help is shown.
        for (TMenuItem* i = item; i && !context; i = i->GetParent()) context = i->GetHelpContext();
        if (context && Application) Application->HelpContext(context);
        return;
    }
    case VK_RETURN:
    case VK_SPACE:
        if (HasSubItems(item))
            OpenSubMenu(level, true);
        else
            Choose(item);
        return;
    case VK_MENU:
    // Alt and F10 close the whole menu at once, whatever level is open.
    case VK_F10: Cancel(); return;
    default: break;
    }
    // Only letters and digits can be accelerators; other keys are ignored without a beep.
    if (!((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) return;
    // Accelerators: a single match runs (or opens); several matches cycle the selection.
    auto& rows = w->Rows();
    // matches holds row indices in rising order, and IsAccel decides each one from the key and the
    // caption.
    std::vector<int> matches;
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i]->IsLine() && IsAccel(key, rows[i]->GetCaption())) matches.push_back(static_cast<int>(i));
    if (matches.empty()) {
        MessageBeep(MB_OK);
        return;
    }
    if (matches.size() == 1) {
        w->SetSelected(matches[0]);
        TMenuItem* m = rows[static_cast<size_t>(matches[0])];
        if (HasSubItems(m))
            OpenSubMenu(level, true);
        else
            Choose(m);
        return;
    }
    // With several matches, the first match after the current row is selected, wrapping to the
    // first. For example, with matches {1, 4, 6}: sel 4 gives 6, sel 6 gives 1, and no selection
    // (-1) gives 1.
    auto next = std::upper_bound(matches.begin(), matches.end(), sel);
    w->SetSelected(next == matches.end() ? matches.front() : *next);
}

void HandleMouse(UINT msg, TPoint screen) {
    // Mouse positions are in screen coordinates, and level is the innermost window under the
    // point.
    TTracker& t = *GTracker;
    int level = WindowAt(screen);
    if (level < 0 && t.BarForm) {
        // Over the form's bar: another item opens instead, the open one closes on a press.
        if (TMenuItem* bi = MenuBarItemAt(t.BarForm, screen)) {
            bool press = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN;
            // Moving over, or pressing on, another bar item switches the drop-down to it. Pressing
            // the item that is already open closes the menu, and moving over it does nothing.
            if (bi != t.BarItem && (press || msg == WM_MOUSEMOVE)) {
                t.SwitchTo = bi;
                t.Done = true;
            } else if (press) {
                Cancel();
            }
            return;
        }
    }
    if (level < 0) {
        // A press outside every menu window dismisses the menu (and is not passed on).
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) Cancel();
        if (msg == WM_MOUSEMOVE) {
            // Moving outside the windows clears the highlight only when no sub-menu is open, so an
            // open path stays highlighted.
            TMenuWindow* inner = t.Windows.back().get();
            if (inner->GetSelected() >= 0 && t.Windows.size() == 1) inner->SetSelected(-1);
        }
        return;
    }
    TMenuWindow* w = t.Windows[static_cast<size_t>(level)].get();
    TMenuItem* item = w->ItemAt(w->ScreenToClient(screen));
    switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        // row is the position of a selectable row under the mouse. Over a separator or the frame
        // it stays -1, which clears the highlight only in the innermost window and keeps the
        // parent row of an open sub-menu lit.
        int row = -1;
        if (item && Selectable(item)) {
            auto& rows = w->Rows();
            row = static_cast<int>(std::find(rows.begin(), rows.end(), item) - rows.begin());
        }
        if (row >= 0 || t.Windows.size() == static_cast<size_t>(level) + 1) w->SetSelected(row);
        // A row with a sub-menu opens it without selecting inside it; any other row closes the
        // deeper windows.
        if (row >= 0 && HasSubItems(item))
            OpenSubMenu(static_cast<size_t>(level), false);
        else if (row >= 0)
            CloseFrom(static_cast<size_t>(level) + 1);
        return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        // A right-button release chooses only in a popup menu whose TrackButton is the right
        // button. Rows that open sub-menus are never chosen by a release.
        if (msg == WM_RBUTTONUP && (!t.Menu || t.Menu->GetTrackButton() != tbRightButton)) return;
        if (item && Selectable(item) && !HasSubItems(item)) Choose(item);
        return;
    default: return;
    }
}

// Sees every message taken from the queue while a menu is tracked: input goes to the menu.
LRESULT MenuMessageHook(int code, WPARAM wParam, LPARAM lParam) {
    // Only acts on messages being taken off the queue while a menu is tracked and not yet done;
    // everything else goes on to the next hook.
    auto* m = reinterpret_cast<MSG*>(lParam);
    if (code != HC_ACTION || wParam != PM_REMOVE || !m || !GTracker || GTracker->Done)
        return CallNextHookEx(GMenuHook, code, wParam, lParam);
    switch (m->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        HandleKey(static_cast<uint16_t>(m->wParam));
        // A handled message is turned into WM_NULL, so the window it was meant for never sees it.
        m->message = WM_NULL;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
    // Key releases and characters are swallowed, so they do not reach the focused control while
    // the menu is open.
    case WM_SYSCHAR: m->message = WM_NULL; break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP: {
        UINT msg = m->message;
        // Double clicks count as presses, and the pointer in a window's frame counts as the same
        // event in a client area, so HandleMouse knows only moves, presses and releases.
        if (msg == WM_LBUTTONDBLCLK || msg == WM_NCLBUTTONDOWN) msg = WM_LBUTTONDOWN;
        if (msg == WM_RBUTTONDBLCLK) msg = WM_RBUTTONDOWN;
        if (msg == WM_NCMOUSEMOVE) msg = WM_MOUSEMOVE;
        if (msg == WM_NCLBUTTONUP) msg = WM_LBUTTONUP;
        HandleMouse(msg, m->pt);
        m->message = WM_NULL;
        break;
    }
    case WM_MOUSEWHEEL: m->message = WM_NULL; break;
    default: break;
    }
    return 0;
}

} // namespace

QEL_IMPLEMENT_CLASS(TMenuWindow)

TMenuWindow::TMenuWindow(TComponent* owner, TMenuItem* items) : TCustomControl(owner), FItems(items) {
    // Starts hidden with its own font and colour; ShowAt makes it visible.
    FColor = clMenu;
    FParentColor = false;
    FParentFont = false;
    FVisible = false;
    FControlStyle.Include(csOpaque);
}

void TMenuWindow::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    // A top-level popup without a parent. WS_EX_NOACTIVATE keeps clicks on it from taking
    // activation from the window that opened the menu.
    params.Style = WS_POPUP | WS_CLIPSIBLINGS;
    params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    params.WndParent = nullptr;
}

void TMenuWindow::Layout() {
    // Rebuilds rows, rectangles and bar-break lines from the item's visible sub-items, then sizes
    // the window. The position is left unchanged.
    FRows.clear();
    FRects.clear();
    FBarBreaks.clear();
    for (int i = 0; i < FItems->Count(); ++i)
        if (FItems->Items(i)->GetVisible()) FRows.push_back(FItems->Items(i));
    TMenu* menu = FItems->GetParentMenu();
    TCustomImageList* images = menu ? menu->GetImages() : nullptr;
    bool ownerDraw = menu && menu->GetOwnerDraw();
    // The check column also holds images and item bitmaps.
    FCheckWidth = CheckColumn;
    int imageHeight = 0;
    if (images) {
        // The column grows to fit images plus 6 pixels and their rows to fit the height plus 4.
        // For example, 16x16 images give a column of 22 and a row height of at least 20.
        FCheckWidth = std::max(FCheckWidth, images->GetWidth() + 6);
        imageHeight = images->GetHeight() + 4;
    }
    for (TMenuItem* it : FRows)
        if (it->HasBitmap()) {
            FCheckWidth = std::max(FCheckWidth, it->GetBitmap()->GetWidth() + 6);
            imageHeight = std::max(imageHeight, it->GetBitmap()->GetHeight() + 4);
        }
    // Measure with the window's font (bold for the default item).
    HDC dc = GetDC(nullptr);
    FShortCutWidth = 0;
    int textHeight = 13;
    std::vector<int> textWidths(FRows.size(), 0);
    TCanvas c;
    c.SetHandle(dc);
    c.GetFont()->Assign(FFont.get());
    textHeight = c.TextHeight("Wg");
    for (size_t i = 0; i < FRows.size(); ++i) {
        TMenuItem* it = FRows[i];
        if (it->IsLine()) continue;
        // The default item is measured in bold, as PaintRow draws it.
        c.GetFont()->SetStyle(it->GetDefault() ? TFontStyles{fsBold} : TFontStyles{});
        textWidths[i] = c.TextWidth(StripHotkey(it->GetCaption()));
        // One shortcut column width is shared by every row and column: the widest shortcut text in
        // the window.
        if (it->GetShortCut())
            FShortCutWidth = std::max(FShortCutWidth, c.TextWidth(ShortCutToText(it->GetShortCut())));
    }
    c.GetFont()->SetStyle({});
    // Rows are at least 17 pixels tall. For example, a text height of 13 gives max(17, 17,
    // imageHeight).
    int rowHeight = std::max({17, textHeight + 4, imageHeight});
    // Rows stack in columns; an item with a break starts a new column (a bar break with a line).
    struct TColumn {
        size_t First, Last; // rows [First, Last)
        int TextWidth = 0;
        bool Bar = false;
    };
    std::vector<TColumn> columns;
    for (size_t i = 0; i < FRows.size(); ++i) {
        // A break on the first row does not start a second column; it only sets whether that
        // column counts as a bar column, and k == 0 never draws its line.
        if (columns.empty() || (FRows[i]->GetBreak() != mbNone && i > 0)) {
            columns.push_back({i, i, 0, FRows[i]->GetBreak() == mbBarBreak});
        }
        columns.back().Last = i + 1;
        columns.back().TextWidth = std::max(columns.back().TextWidth, textWidths[i]);
    }
    std::vector<int> heights(FRows.size()), widths(FRows.size());
    FTextWidth = 0;
    for (auto& col : columns) FTextWidth = std::max(FTextWidth, col.TextWidth);
    int bottom = FrameWidth;
    int x = FrameWidth;
    FRects.assign(FRows.size(), TRect{});
    for (size_t k = 0; k < columns.size(); ++k) {
        TColumn& col = columns[k];
        if (k > 0) {
            // Each column after the first starts 4 pixels further right, and a bar break records x
            // + 1 for the line Paint draws in that gap.
            if (col.Bar) FBarBreaks.push_back(x + 1);
            x += 4;
        }
        // For example, a check column of 16, text 80 and shortcuts 50 give 16 + 80 + (16 + 50) +
        // 16 = 178. Without any shortcut the 16-pixel gap is left out too.
        int standard = FCheckWidth + col.TextWidth + (FShortCutWidth ? 16 + FShortCutWidth : 0) + ArrowColumn;
        int colWidth = standard;
        for (size_t i = col.First; i < col.Last; ++i) {
            TMenuItem* it = FRows[i];
            int w = standard, h = it->IsLine() ? SeparatorHeight : rowHeight;
            // Owner-drawn rows start from the standard size and their handler may change it. A
            // negative height counts as 0, and the widest row sets the width of its whole column.
            if (ownerDraw) it->MeasureItem(&c, w, h);
            widths[i] = w;
            heights[i] = std::max(0, h);
            colWidth = std::max(colWidth, w);
        }
        int y = FrameWidth;
        // Each column stacks its rows from the top; the tallest column sets the window's height.
        for (size_t i = col.First; i < col.Last; ++i) {
            FRects[i] = {x, y, x + colWidth, y + heights[i]};
            y += heights[i];
        }
        bottom = std::max(bottom, y);
        x += colWidth;
    }
    c.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
    // An empty menu still gets half a row of height, and no window is narrower than 40 pixels.
    if (FRows.empty()) bottom += rowHeight / 2;
    SetBounds(FLeft, FTop, std::max(x + FrameWidth, 40), bottom + FrameWidth);
}

int TMenuWindow::ColumnOf(const TMenuItem* item) const {
    // Counts a new column each time a row's Left differs from the row before it, which holds
    // because Layout places rows column by column. An item without a row gives -1.
    int col = 0;
    for (size_t i = 0; i < FRows.size(); ++i) {
        if (i > 0 && FRects[i].Left != FRects[i - 1].Left) ++col;
        if (FRows[i] == item) return col;
    }
    return -1;
}

int TMenuWindow::ColumnCount() const {
    if (FRows.empty()) return 0;
    int n = 1;
    for (size_t i = 1; i < FRows.size(); ++i)
        if (FRects[i].Left != FRects[i - 1].Left) ++n;
    return n;
}

TRect TMenuWindow::ItemRect(const TMenuItem* item) const {
    // An item that is not a row of this window gets an empty rectangle.
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i] == item) return FRects[i];
    return {};
}

TMenuItem* TMenuWindow::ItemAt(TPoint client) const {
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRects[i].Contains(client)) return FRows[i];
    return nullptr;
}

void TMenuWindow::SetSelected(int row) {
    // A row past the end means no selection. Both the old and the new rows are repainted, but only
    // once the window has a handle.
    if (row >= static_cast<int>(FRows.size())) row = -1;
    if (row == FSelected) return;
    if (FHandle && FSelected >= 0) InvalidateRect(FHandle, &FRects[static_cast<size_t>(FSelected)], true);
    FSelected = row;
    if (FHandle && FSelected >= 0) InvalidateRect(FHandle, &FRects[static_cast<size_t>(FSelected)], true);
    // The selected row's Hint becomes the application's hint; RunTracker clears it when tracking
    // ends.
    if (row >= 0 && Application) Application->SetHint(FRows[static_cast<size_t>(row)]->GetHint());
}

void TMenuWindow::ShowAt(TPoint p, TPopupAlignment alignment) {
    int x = p.X, y = p.Y;
    // paRight puts the window's right edge at p and paCenter centres it on p.X.
    if (alignment == paRight) x -= FWidth;
    if (alignment == paCenter) x -= FWidth / 2;
    int sw = Screen->Width(), sh = Screen->Height();
    if (x + FWidth > sw) x = sw - FWidth;
    // Near the bottom the window opens upwards, ending at p.Y. For example, with a 768-pixel
    // screen, height 200 and p.Y 700, y becomes 500.
    if (y + FHeight > sh) y = std::max(0, p.Y - FHeight); // opens upwards near the bottom edge
    x = std::max(0, x);
    y = std::max(0, y);
    SetBounds(x, y, FWidth, FHeight);
    HandleNeeded();
    // Shown topmost without activation, consistent with WS_EX_NOACTIVATE in CreateParams.
    SetWindowPos(FHandle, HWND_TOPMOST, x, y, FWidth, FHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    FVisible = true;
    Invalidate();
}

namespace {
// The menu window being painted (owner-drawn items without a handler draw as standard ones in it).
TMenuWindow* GPaintingMenuWindow = nullptr;
} // namespace

void TMenuWindow::Paint() {
    TCanvas* c = Canvas();
    HDC dc = c->GetHandle();
    TRect r = GetClientRect();
    c->GetBrush()->SetColor(clMenu);
    c->FillRect(r);
    TRect edge = r;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    for (int x : FBarBreaks) {
        TRect line{x, FrameWidth, x + 4, r.Bottom - FrameWidth};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
    }
    TMenu* menu = FItems->GetParentMenu();
    bool ownerDraw = menu && menu->GetOwnerDraw();
    // The window being painted is published for TMenuItem::DrawItem, and the previous value is
    // restored afterwards so nested paints do not lose it.
    TMenuWindow* saved = GPaintingMenuWindow;
    GPaintingMenuWindow = this;
    for (size_t i = 0; i < FRows.size(); ++i) {
        TMenuItem* it = FRows[i];
        bool selected = static_cast<int>(i) == FSelected;
        // The font is reset on every row because PaintRow and draw handlers change its style and
        // colour.
        c->GetFont()->Assign(FFont.get());
        if (ownerDraw) {
            // The handler starts from the standard colours of the row's state.
            c->GetBrush()->SetColor(selected ? clHighlight : clMenu);
            c->GetFont()->SetColor(selected ? clHighlightText : clMenuText);
            it->DrawItem(c, FRects[i], selected);
            // The brush is set back to solid in case the handler left it clear.
            c->GetBrush()->SetStyle(bsSolid);
        } else {
            PaintRow(c, it, FRects[i], selected);
        }
    }
    GPaintingMenuWindow = saved;
}

void TMenuItem::SetOnDrawItem(TMenuDrawItemEvent e) {
    FOnDrawItem = e;
    // A new draw handler only needs a repaint, but a new measure handler can change row sizes, so
    // it rebuilds.
    MenuChanged(false);
}

void TMenuItem::SetOnMeasureItem(TMenuMeasureItemEvent e) {
    FOnMeasureItem = e;
    MenuChanged(true);
}

void TMenuItem::DrawItem(TCanvas* canvas, const TRect& rect, bool selected) {
    // Without a handler, the standard row is drawn, but only while a menu window is painting.
    if (FOnDrawItem) {
        FOnDrawItem(this, canvas, rect, selected);
        return;
    }
    if (GPaintingMenuWindow) GPaintingMenuWindow->PaintRow(canvas, this, rect, selected);
}

void TMenuItem::MeasureItem(TCanvas* canvas, int& width, int& height) {
    // Layout calls this for each row only when the menu is owner-drawn; width and height arrive as
    // the standard size.
    FOnMeasureItem(this, canvas, width, height);
}

void TMenuWindow::PaintRow(TCanvas* c, TMenuItem* it, const TRect& row, bool selected) {
    HDC dc = c->GetHandle();
    // A separator is a shadow line over a highlight line across the row's middle, which gives an
    // etched look.
    if (it->IsLine()) {
        int ym = row.Top + row.Height() / 2 - 1;
        c->GetPen()->SetColor(clBtnShadow);
        c->MoveTo(row.Left + 1, ym);
        c->LineTo(row.Right - 1, ym);
        c->GetPen()->SetColor(clBtnHighlight);
        c->MoveTo(row.Left + 1, ym + 1);
        c->LineTo(row.Right - 1, ym + 1);
        return;
    }
    bool enabled = it->GetEnabled();
    TMenu* menu = it->GetParentMenu();
    TCustomImageList* images = menu ? menu->GetImages() : nullptr;
    // An image from the menu's image list wins over the item's own bitmap, and the index must lie
    // inside the list.
    bool hasImage = images && it->GetImageIndex() >= 0 && it->GetImageIndex() < images->Count();
    bool hasBitmap = !hasImage && it->HasBitmap();
    TRect checkBox{row.Left, row.Top, row.Left + FCheckWidth, row.Bottom};
    if (selected) {
        c->GetBrush()->SetColor(clHighlight);
        // A picture keeps the menu colour behind it, as a button-like square.
        TRect hl = row;
        // The highlight stops at the check column when a picture is shown there.
        if (hasImage || hasBitmap) hl.Left = checkBox.Right;
        c->FillRect(hl);
    }
    TColor text = selected ? clHighlightText : clMenuText;
    c->GetFont()->SetStyle(it->GetDefault() ? TFontStyles{fsBold} : TFontStyles{});
    c->GetBrush()->SetStyle(bsClear);
    TRect tr{row.Left + FCheckWidth, row.Top, row.Right - ArrowColumn, row.Bottom};
    // Shortcuts are left-aligned in a block as wide as the widest shortcut, ending at the arrow
    // column, so they line up under each other.
    TRect sr{row.Right - ArrowColumn - FShortCutWidth, row.Top, row.Right - ArrowColumn, row.Bottom};
    std::string sc = ShortCutToText(it->GetShortCut());
    c->RequiredState(TCanvasState{csHandleValid, csFontValid});
    SetBkMode(dc, TRANSPARENT);
    auto drawTexts = [&](int dx, TColor colour) {
        SetTextColor(dc, ColorToColorRef(colour));
        TRect t = OffsetRect(tr, dx, dx);
        DrawText(dc, it->GetCaption(), &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (!sc.empty()) {
            TRect s = OffsetRect(sr, dx, dx);
            // DT_NOPREFIX keeps an '&' in a shortcut's text from being read as a hotkey marker;
            // the caption is drawn with the marker underlined.
            DrawText(dc, sc, &s, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    };
    if (enabled) {
        drawTexts(0, text);
    } else if (selected) {
        // A disabled selected row gets no highlight copy, which would show on the highlight
        // colour.
        drawTexts(0, clBtnShadow);
    } else {
        // Engraved: a highlight copy one pixel down-right under the shadow-coloured text.
        drawTexts(1, clBtnHighlight);
        drawTexts(0, clBtnShadow);
    }
    c->GetBrush()->SetStyle(bsSolid);
    TColor mark = enabled ? text : clBtnShadow;
    if (hasImage || hasBitmap) {
        int w = hasImage ? images->GetWidth() : it->GetBitmap()->GetWidth();
        int h = hasImage ? images->GetHeight() : it->GetBitmap()->GetHeight();
        // The picture is centred in the check column.
        int ix = checkBox.Left + (checkBox.Width() - w) / 2, iy = checkBox.Top + (checkBox.Height() - h) / 2;
        // A checked picture sits pushed in; a selected one stands out.
        if (it->GetChecked() || (selected && enabled)) {
            TRect frame = InflateRect(TRect{ix, iy, ix + w, iy + h}, 2, 2);
            DrawEdge(dc, &frame, it->GetChecked() ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        }
        if (hasImage) {
            images->Draw(c, ix, iy, it->GetImageIndex(), enabled);
        } else {
            TBitmap* b = it->GetBitmap();
            // A transparent bitmap leaves its transparent colour out of the copy.
            if (b->GetTransparent())
                TransparentBlt(dc, ix, iy, w, h, b->GetCanvas()->GetHandle(), 0, 0, w, h,
                               ColorToColorRef(b->GetTransparentColor()));
            else
                BitBlt(dc, ix, iy, w, h, b->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
        }
    } else if (HBITMAP pic = RowPicture(it)) {
        // The picture the row was given for its check state (SetMenuItemBitmaps) replaces the mark.
        BITMAP bm{};
        if (GetObject(pic, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0) {
            // A picture larger than the check column is cut to it and centred.
            int w = std::min<int>(bm.bmWidth, checkBox.Width()),
                h = std::min<int>(bm.bmHeight, checkBox.Height());
            HDC src = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(src, pic);
            BitBlt(dc, checkBox.Left + (checkBox.Width() - w) / 2, checkBox.Top + (checkBox.Height() - h) / 2,
                   w, h, src, 0, 0, SRCCOPY);
            SelectObject(src, old);
            DeleteDC(src);
        }
    } else if (it->GetChecked()) {
        int cx = row.Left + 4, cy = row.Top + row.Height() / 2;
        c->GetPen()->SetColor(mark);
        // A radio item gets a filled 6x6 dot and a plain item gets a check mark, both 4 pixels in
        // from the row's left edge.
        if (it->GetRadioItem()) {
            c->GetBrush()->SetColor(mark);
            c->Ellipse(cx + 1, cy - 3, cx + 7, cy + 3);
        } else {
            // A check mark three pixels thick.
            for (int k = 0; k < 3; ++k) {
                c->MoveTo(cx, cy - 1 + k);
                c->LineTo(cx + 2, cy + 1 + k);
                c->LineTo(cx + 7, cy - 4 + k);
            }
        }
    }
    if (HasSubItems(it)) {
        // Four vertical strokes, each one shorter than the last, form a right-pointing triangle
        // whose first stroke runs from ay - 3 to ay + 4.
        int ax = row.Right - ArrowColumn / 2 - 2, ay = row.Top + row.Height() / 2;
        c->GetPen()->SetColor(mark);
        for (int k = 0; k < 4; ++k) {
            c->MoveTo(ax + k, ay - 3 + k);
            c->LineTo(ax + k, ay + 4 - k);
        }
    }
}

std::vector<TMenuWindow*> OpenMenuWindows() {
    // The open windows from outermost to innermost, or an empty list when nothing is tracked.
    std::vector<TMenuWindow*> r;
    if (GTracker)
        for (auto& w : GTracker->Windows) r.push_back(w.get());
    return r;
}

TPopupMenu* TrackedPopupMenu() {
    // Null during a menu-bar drop-down, which has no popup menu.
    return GTracker ? GTracker->Menu : nullptr;
}

// ---- TPopupMenu ---------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TPopupMenu, [](auto& c) {
    c.Property("Alignment", &TPopupMenu::GetAlignment, &TPopupMenu::SetAlignment).Default(paLeft);
    c.Property("AutoPopup", &TPopupMenu::GetAutoPopup, &TPopupMenu::SetAutoPopup).Default(true);
    c.Property("Images", &TMenu::GetImages, &TMenu::SetImages);
    c.Property("OwnerDraw", &TMenu::GetOwnerDraw, &TMenu::SetOwnerDraw).Default(false);
    c.Property("TrackButton", &TPopupMenu::GetTrackButton, &TPopupMenu::SetTrackButton)
        .Default(tbRightButton);
    c.Event("OnPopup", &TPopupMenu::GetOnPopup, &TPopupMenu::SetOnPopup);
})

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

TPopupMenu::~TPopupMenu() {
    // If this menu is open, tracking ends and the tracker forgets the menu, so Popup does not run
    // a chosen item of a destroyed menu.
    if (GTracker && GTracker->Menu == this) {
        GTracker->Menu = nullptr;
        GTracker->Done = true;
    }
}

void TPopupMenu::SetPopupComponent(TComponent* c) {
    if (c == FPopupComponent) return;
    // A free notification clears FPopupComponent through Notification if that component is
    // destroyed first.
    if (FPopupComponent) RemoveFreeNotification(FPopupComponent);
    FPopupComponent = c;
    if (c) FreeNotification(c);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
    TMenu::Notification(component, operation);
    if (operation == opRemove && component == FPopupComponent) FPopupComponent = nullptr;
}

void TPopupMenu::DoPopup(TObject* sender) {
    FOnPopup(sender);
}

void TPopupMenu::CloseMenu() {
    // Marks tracking as done; the loop in RunTracker ends after the current message.
    if (GTracker && GTracker->Menu == this) GTracker->Done = true;
}

namespace {

// Shows `items` at a screen point and tracks the menu until it closes; returns the chosen item (the
// caller runs it once everything is closed).
TMenuItem* RunTracker(TTracker& tracker, TMenuItem* items, TPoint at, TPopupAlignment alignment,
                      bool selectFirst) {
    EnsureApplication();
    // Whatever window holds the mouse capture is told to cancel its mode and loses the capture
    // before the menu takes it.
    if (HWND cap = GetCapture()) {
        SendMessage(cap, WM_CANCELMODE, 0, 0);
        ReleaseCapture();
    }
    GTracker = &tracker;
    HWND captureWindow = nullptr;
    // finish unhooks, releases the capture only if the menu's window still holds it, destroys the
    // windows and clears GTracker. It runs on both normal and exceptional exit.
    auto finish = [&] {
        if (tracker.Hook) UnhookWindowsHookEx(tracker.Hook);
        tracker.Hook = nullptr;
        GMenuHook = nullptr;
        if (GetCapture() && GetCapture() == captureWindow) ReleaseCapture();
        tracker.Windows.clear();
        GTracker = nullptr;
    };
    try {
        auto w = std::make_unique<TMenuWindow>(nullptr, items);
        w->SetFont(Screen->GetMenuFont());
        w->Layout();
        w->ShowAt(at, alignment);
        captureWindow = w->Handle();
        tracker.Windows.push_back(std::move(w));
        // Keyboard-opened menus start with their first selectable row selected.
        if (selectFirst) MoveSelection(tracker.Windows.front().get(), 1);
        SetCapture(captureWindow);
        // The hook, not the capture window, is what feeds input to HandleKey and HandleMouse; the
        // capture serves as the sign that the menu still owns the mouse.
        tracker.Hook = SetWindowsHookEx(WH_GETMESSAGE, THookMethod(&MenuMessageHook));
        GMenuHook = tracker.Hook;
        Application->EnterModal();
        try {
            // Pending messages are handled first, and the OnModalBegin handler gets the first menu
            // window only if the menu is still open.
            if (Application->GetOnModalBegin()) {
                Application->ProcessMessages();
                if (!tracker.Done) Application->GetOnModalBegin()(tracker.Windows.front().get());
            }
            while (!tracker.Done) {
                // The loop also ends when the application is terminating, and then nothing is
                // chosen.
                if (Application->Terminated()) break;
                if (!Application->ProcessMessage()) {
                    if (!Application->InputCanArrive()) {
                        // Nothing can ever answer this menu (scripted runs): dismiss it instead of hanging.
                        Application->NoteAbandonedModal();
                        break;
                    }
                    // ProcessMessage found nothing, so HandleMessage is left to get the next
                    // message.
                    Application->HandleMessage();
                }
                // Someone else took the mouse: the menu closes.
                if (GetCapture() != captureWindow && !tracker.Done) break;
            }
        } catch (...) {
            // LeaveModal runs on both paths, so the modal count stays balanced when the loop
            // throws.
            Application->LeaveModal();
            throw;
        }
        Application->LeaveModal();
    } catch (...) {
        finish();
        throw;
    }
    finish();
    Application->SetHint("");
    // Chosen is returned only when the loop ended through Done; losing the capture or terminating
    // yields nullptr.
    return tracker.Done ? tracker.Chosen : nullptr;
}

void RunChosen(TMenuItem* chosen) {
    // Exceptions from the item's click go to the application's handler, not back to the code that
    // opened the menu.
    if (!chosen) return;
    try {
        chosen->Click();
    } catch (...) {
        Application->HandleException(chosen);
    }
}

// The bar item whose drop-down is open, which PaintMenuBar draws pressed; nullptr otherwise.
TMenuItem* GBarOpen = nullptr;

} // namespace

void TPopupMenu::Popup(int x, int y) {
    // A popup requested while any menu is tracked is ignored, not queued.
    if (GTracker) return; // one menu at a time
    // OnPopup runs before the check for visible items, so it can add items or show hidden ones.
    DoPopup(this);
    if (!HasSubItems(FItems.get())) return;
    TTracker tracker;
    tracker.Menu = this;
    // FTracking is true only while the menu is open and is reset even when tracking throws.
    FTracking = true;
    TMenuItem* chosen = nullptr;
    try {
        chosen = RunTracker(tracker, FItems.get(), {x, y}, FAlignment, false);
    } catch (...) {
        FTracking = false;
        throw;
    }
    FTracking = false;
    // The chosen item runs once the menu is gone (it may show forms, or free the menu).
    if (tracker.Menu) RunChosen(chosen);
}

// ---- main menus and form menu bars ---------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TMainMenu, [](auto& c) {
    c.Property("Images", &TMenu::GetImages, &TMenu::SetImages);
    c.Property("OwnerDraw", &TMenu::GetOwnerDraw, &TMenu::SetOwnerDraw).Default(false);
})

void TMainMenu::MenuChanged(TObject* sender, TMenuItem* source, bool rebuild) {
    // Besides counting the change, every form on the screen that shows this menu is told to update
    // its bar.
    TMenu::MenuChanged(sender, source, rebuild);
    if (!Screen) return;
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i)->GetMenu() == this) Screen->Forms(i)->MenuBarChanged();
}

namespace {

// Space on each side of a bar item's caption.
constexpr int BarItemPadding = 7;

std::vector<TMenuItem*> BarItems(const TMainMenu* menu) {
    // The bar shows visible top-level items only; separators are left out.
    std::vector<TMenuItem*> r;
    if (!menu) return r;
    TMenuItem* items = menu->GetItems();
    for (int i = 0; i < items->Count(); ++i)
        if (items->Items(i)->GetVisible() && !items->Items(i)->IsLine()) r.push_back(items->Items(i));
    return r;
}

// Item rectangles relative to the bar's top-left corner.
std::vector<TRect> BarLayout(const std::vector<TMenuItem*>& items, int height) {
    // Rectangles start at x = 2 and run side by side, each as wide as its caption plus 14, with a
    // pixel of margin above and below. For example, captions 30 and 40 wide give [2, 46) and [46,
    // 100).
    std::vector<TRect> r;
    HDC dc = GetDC(nullptr);
    TCanvas c;
    c.SetHandle(dc);
    c.GetFont()->Assign(Screen->GetMenuFont());
    int x = 2;
    for (TMenuItem* it : items) {
        int w = c.TextWidth(StripHotkey(it->GetCaption())) + 2 * BarItemPadding;
        r.push_back({x, 1, x + w, height - 1});
        x += w;
    }
    c.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
    return r;
}

} // namespace

int MenuBarHeight(const TMainMenu* menu) {
    // A menu without any bar item gets no bar at all. Otherwise the height is at least 19 pixels;
    // for example, a text height of 16 gives 22.
    if (BarItems(menu).empty()) return 0;
    HDC dc = GetDC(nullptr);
    TCanvas c;
    c.SetHandle(dc);
    c.GetFont()->Assign(Screen->GetMenuFont());
    int h = std::max(19, c.TextHeight("Wg") + 6);
    c.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
    return h;
}

TRect MenuBarRect(TCustomForm* form) {
    // The bar sits just above the client area in screen coordinates, as wide as the client area.
    // There is no bar without a menu, a window handle or a bar item.
    if (!form || !form->GetMenu() || !form->HandleAllocated()) return {};
    int h = MenuBarHeight(form->GetMenu());
    if (!h) return {};
    TPoint o = form->ClientToScreen({0, 0});
    return {o.X, o.Y - h, o.X + form->GetClientWidth(), o.Y};
}

TRect MenuBarItemRect(TCustomForm* form, const TMenuItem* item) {
    TRect bar = MenuBarRect(form);
    if (bar.IsEmpty()) return {};
    auto items = BarItems(form->GetMenu());
    // The layout is measured again on each call, so it always follows the current captions and
    // font.
    auto rects = BarLayout(items, bar.Height());
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == item) return OffsetRect(rects[i], bar.Left, bar.Top);
    return {};
}

TMenuItem* MenuBarItemAt(TCustomForm* form, TPoint screen) {
    TRect bar = MenuBarRect(form);
    if (!bar.Contains(screen)) return nullptr;
    auto items = BarItems(form->GetMenu());
    auto rects = BarLayout(items, bar.Height());
    for (size_t i = 0; i < items.size(); ++i)
        if (OffsetRect(rects[i], bar.Left, bar.Top).Contains(screen)) return items[i];
    return nullptr;
}

TMenuItem* OpenMenuBarItem() {
    return GBarOpen;
}

TRect MDIBarButtonRect(TCustomForm* form, int button) {
    TCustomForm* child = form ? form->ActiveMDIChild() : nullptr;
    // Only a maximised active MDI child puts caption buttons on its frame's bar: 0 minimise, 1
    // restore, 2 close, the same order as the kinds in PaintMenuBar.
    if (!child || child->GetWindowState() != wsMaximized || button < 0 || button > 2) return {};
    TRect bar = MenuBarRect(form);
    if (bar.IsEmpty()) return {};
    // Minimise and restore side by side, a gap, then close at the right end.
    int h = std::max(4, bar.Height() - 4), w = h + 2;
    // For example, a 19-pixel bar gives h 15 and w 17: close spans R-19..R-2, restore R-38..R-21
    // and minimise R-55..R-38, so minimise and restore touch and a 2-pixel gap comes before close.
    int right = bar.Right - 2 - (button == 2 ? 0 : w + 2 + (button == 0 ? w : 0));
    return {right - w, bar.Top + 2, right, bar.Top + 2 + h};
}

void PaintMenuBar(TCustomForm* form, HDC dc) {
    TRect bar = MenuBarRect(form);
    if (bar.IsEmpty()) return;
    TRect wr;
    GetWindowRect(form->Handle(), &wr);
    // The DC covers the whole window, so the bar's screen rectangle is moved by the window's
    // origin.
    TRect local = OffsetRect(bar, -wr.Left, -wr.Top);
    TCanvas c;
    c.SetHandle(dc);
    c.GetBrush()->SetColor(clMenu);
    c.FillRect(local);
    // A maximised MDI child's caption buttons sit at the right end of its frame's bar.
    static const UINT kinds[] = {DFCS_CAPTIONMIN, DFCS_CAPTIONRESTORE, DFCS_CAPTIONCLOSE};
    for (int b = 0; b < 3; ++b) {
        TRect r = MDIBarButtonRect(form, b);
        // Either all three buttons exist or none does, so the first empty one ends the loop.
        if (r.IsEmpty()) break;
        r = OffsetRect(r, -wr.Left, -wr.Top);
        DrawFrameControl(dc, &r, DFC_CAPTION, kinds[b]);
    }
    c.GetFont()->Assign(Screen->GetMenuFont());
    c.RequiredState(TCanvasState{csHandleValid, csFontValid});
    SetBkMode(dc, TRANSPARENT);
    auto items = BarItems(form->GetMenu());
    auto rects = BarLayout(items, local.Height());
    for (size_t i = 0; i < items.size(); ++i) {
        TRect r = OffsetRect(rects[i], local.Left, local.Top);
        // Items that start past the bar's right edge are not drawn.
        if (r.Left >= local.Right) break;
        bool open = items[i] == GBarOpen;
        if (open) {
            // The open item looks pressed.
            TRect e = r;
            DrawEdge(dc, &e, BDR_SUNKENOUTER, BF_RECT);
        }
        // The open item's caption is pushed 1 pixel down and right inside its sunken edge.
        TRect t = open ? OffsetRect(r, 1, 1) : r;
        auto draw = [&](TRect tr, TColor colour) {
            SetTextColor(dc, ColorToColorRef(colour));
            DrawText(dc, items[i]->GetCaption(), &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        };
        if (items[i]->GetEnabled()) {
            draw(t, clMenuText);
        } else {
            // Disabled items are engraved: a highlight copy one pixel down-right under
            // shadow-coloured text.
            draw(OffsetRect(t, 1, 1), clBtnHighlight);
            draw(t, clBtnShadow);
        }
    }
    c.SetHandle(nullptr);
}

void TrackMenuBar(TCustomForm* form, TMenuItem* item, bool keyboard) {
    // Nothing opens while any menu is tracked, or without a form, an item or a main menu.
    if (GTracker || !form || !item || !form->GetMenu()) return;
    TMenuItem* chosen = nullptr;
    bool alive = true;
    // Notice the form going away while its menu is open.
    auto redraw = [&] {
        if (alive && form->HandleAllocated())
            RedrawWindow(form->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    };
    // Each turn opens one drop-down. The loop ends with a chosen row, at a disabled item, or when
    // the tracker asks for no other bar item.
    while (item) {
        if (!item->GetEnabled()) break;
        // A bar item without visible sub-items is itself the command to run.
        if (!HasSubItems(item)) {
            // A command on the bar itself.
            chosen = item;
            break;
        }
        item->Click(); // the item hears of its drop-down opening (it may update the items)
        GBarOpen = item;
        redraw();
        TTracker tracker;
        tracker.BarForm = form;
        tracker.BarItem = item;
        TRect r = MenuBarItemRect(form, item);
        TMenuItem* got = nullptr;
        try {
            // The drop-down opens below the bar item's left edge, with its first row selected when
            // the bar was opened from the keyboard.
            got = RunTracker(tracker, item, {r.Left, r.Bottom}, paLeft, keyboard);
        } catch (...) {
            GBarOpen = nullptr;
            redraw();
            throw;
        }
        GBarOpen = nullptr;
        if (got) {
            chosen = got;
            break;
        }
        TMenuItem* next = nullptr;
        if (tracker.SwitchTo) {
            next = tracker.SwitchTo;
        } else if (tracker.Switch) {
            // Left and Right wrap around the bar's items. For example, with 3 items, Right from
            // index 2 gives (2 + 1 + 3) % 3 = 0. Moving by key also selects the first row of the
            // next drop-down, while a switch by mouse keeps the flag unchanged.
            auto items = BarItems(form->GetMenu());
            auto it = std::find(items.begin(), items.end(), item);
            if (it != items.end() && !items.empty()) {
                int n = static_cast<int>(items.size());
                int idx = static_cast<int>(it - items.begin());
                next = items[static_cast<size_t>((idx + tracker.Switch + n) % n)];
            }
            keyboard = true;
        }
        item = next;
    }
    // The chosen item runs only after the bar is redrawn without a pressed item.
    GBarOpen = nullptr;
    redraw();
    RunChosen(chosen);
}

// ---- controls' pop-up menus -----------------------------------------------------------------------------

namespace {
TPopupMenuHandler GPopupHandler = nullptr;
}

void SetPopupMenuHandler(TPopupMenuHandler handler) {
    // Replaces how PopupMenuAt shows menus; null brings back TPopupMenu::Popup.
    GPopupHandler = handler;
}

void PopupMenuAt(TPopupMenu* menu, TControl* control, TPoint screenPos) {
    // A menu whose AutoPopup is off is never shown this way, though its shortcuts still work
    // through IsPopupMenuKey.
    if (!menu || !menu->GetAutoPopup()) return;
    menu->SetPopupComponent(control);
    if (GPopupHandler)
        GPopupHandler(menu, control, screenPos);
    else
        menu->Popup(screenPos.X, screenPos.Y);
}

bool IsPopupMenuKey(TControl* control, uint32_t msg, uint16_t key, intptr_t keyData) {
    // Tries the control's popup menu first, then those of its parents. A menu is used only if some
    // item has the key's shortcut, whether that item is enabled or not.
    for (TControl* c = control; c; c = c->GetParent()) {
        TPopupMenu* m = c->GetPopupMenu();
        if (!m || !m->FindShortCut(
                      ShortCut(key, KeyboardStateToShiftState() +
                                        ((keyData & AltKeyData) ? TShiftState{ssAlt} : TShiftState{}))))
            continue;
        // The popup component is always the control that got the key, even when the menu belongs
        // to one of its parents.
        m->SetPopupComponent(control);
        // The menu's items get their states as if it popped up, so disabled items stay disabled.
        m->GetOnPopup()(m);
        // If the menu turns the key down, for example because the item is disabled, the walk goes
        // on to the parents' menus.
        if (m->IsShortCut(msg, key, keyData)) return true;
    }
    return false;
}

bool IsMenuKey(TControl* control, uint32_t msg, uint16_t key, intptr_t keyData) {
    // Pop-up menus come first, then the main menu of each form found among the control and its
    // parents, innermost first.
    if (IsPopupMenuKey(control, msg, key, keyData)) return true;
    for (TControl* c = control; c; c = c->GetParent())
        if (auto* f = dynamic_cast<TCustomForm*>(c);
            f && f->GetMenu() && f->GetMenu()->IsShortCut(msg, key, keyData))
            return true;
    return false;
}

} // namespace qel
