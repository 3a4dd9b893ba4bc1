/*
 * Implements the navigation controls that locate or narrow records: a latching bookmark button, a
 * bookmark popup menu, a combo that switches the dataset's index, an edit that applies a typed key
 * range, two filter buttons, and three buttons that hand work to replaceable dialog procedures.
 * Most controls reach their dataset through a dataset adapter and react to NPM_ navigation
 * messages, so that their state follows the dataset as it is opened, changed or scrolled. Free
 * notifications clear the held references when a dataset is destroyed. The index combo and the
 * range edit remember the index identity (name, field names, field count) and rebuild only when it
 * differs.
 */
#include "navigation/locate_controls.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "navigation/nav_notifier.h"
#include "navigation/status_controls.h"
#include "platform/controls/forms.h"
#include "platform/controls/publish.h"
#include "platform/core/strutils.h"

namespace qel {

namespace {

// U+00FF in UTF-8: a range bound ending in it reaches every key that starts with the text before it.
constexpr const char* kMaxKeyChar = "\xC3\xBF";

// Relies on the order of the field type enumeration: any type from ftString through ftDateTime
// counts as a range key type, and anything outside it, ftUnknown included, does not.
bool IsRangeKeyType(TFieldType t) {
    return t >= ftString && t <= ftDateTime;
}

// Strips spaces and tabs from both ends only, so " a b\t" gives "a b"; a string of nothing but
// blanks gives an empty string.
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The adapter's present index identity.
void ReadIndexIdentity(TqelDatasetAdapter* a, std::string& name, std::string& fields, int& count) {
    // The outputs are cleared first, so a missing adapter yields the empty identity (no name, no
    // fields, count 0), which callers then compare with the identity they remembered.
    name.clear();
    fields.clear();
    count = 0;
    if (!a) return;
    a->GetIndexName(name);
    a->GetIndexFieldNames(fields);
    count = a->GetIndexFieldCount();
}

} // namespace

// On an MDI parent form the focus goes to the active child's active control, because the frame
// itself holds none worth restoring; every other case is left to NavRefocusActiveControl.
void NavRefocusFrom(TControl* control) {
    TCustomForm* form = control ? GetParentForm(control) : nullptr;
    if (form && form->GetFormStyle() == fsMDIForm) {
        if (TCustomForm* child = form->ActiveMDIChild()) {
            if (TWinControl* c = child->GetActiveControl()) {
                try {
                    if (c->CanFocus()) c->SetFocus();
                } catch (...) {
                    // Giving the focus back is a courtesy: it never fails the action itself.
                }
            }
            // With an MDI child present the generic refocus is skipped, even when that child has
            // no active control.
            return;
        }
    }
    NavRefocusActiveControl();
}

// ---- the filter expression for a field value --------------------------------------------------------

std::string BuildFieldValueFilter(TField* field, int nameStyle) {
    // Builds "name = value" from the field's current value. For example, a field "Last Name"
    // holding O'Brien gives "[Last Name] = 'O''Brien'", an integer field Qty holding 42 gives "Qty
    // = 42", and a false boolean Paid gives "NOT Paid".
    if (!field) throw EqelInvalidFilterOperation("No field to filter on");
    const std::string& name = field->GetFieldName();
    // A name is plain only when it starts with a letter or underscore and holds nothing but
    // letters, digits and underscores; nameStyle 1 brackets even plain names.
    bool plain = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
    for (char ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') plain = false;
    std::string ref = name;
    if (nameStyle == 1 || !plain) {
        // A bracketed name ends at the first "]": such a name cannot be written at all.
        if (name.find(']') != std::string::npos)
            throw EqelInvalidFilterOperation("Field name '" + name + "' cannot be used in a filter");
        ref = "[" + name + "]";
    }
    // Null is tested before the type switch, so a null of any type, including one the switch would
    // reject, still gives "= NULL".
    if (field->IsNull()) return ref + " = NULL";
    // Wraps the text in single quotes and doubles each quote inside it, so it's really a quote,
    // not the end of the literal.
    auto quoted = [](const std::string& s) {
        std::string out = "'";
        for (char ch : s) {
            out += ch;
            if (ch == '\'') out += '\'';
        }
        return out + "'";
    };
    switch (field->DataType()) {
    case ftString: return ref + " = " + quoted(field->AsString());
    case ftSmallint:
    case ftInteger:
    case ftWord: return ref + " = " + std::to_string(field->AsInteger());
    // A boolean field is itself the condition: true gives the bare reference, false negates it.
    case ftBoolean: return field->AsBoolean() ? ref : "NOT " + ref;
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        // The shortest text that reads back as the same double, with "." whatever the locale.
        const double v = field->AsFloat();
        if (!std::isfinite(v)) throw EqelInvalidFilterOperation("Value cannot be used in a filter");
        char buf[64];
        // std::to_chars with no format gives the shortest round-trip form and ignores the locale:
        // 2.5 becomes "2.5", never "2,5".
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        return ref + " = " + std::string(buf, r.ptr);
    }
    case ftDate:
    case ftTime:
    // Date and time values are compared as quoted text in the field's own AsString form.
    case ftDateTime: return ref + " = " + quoted(field->AsString());
    default:
        throw EqelInvalidFilterOperation("Field '" + name +
                                         "' of this type cannot be used in a value filter");
    }
}

// ---- TqelNavDatasetRef --------------------------------------------------------------------------------

TqelNavDatasetRef::~TqelNavDatasetRef() {
    // The adapter made for this dataset is released before the reference to the dataset is given
    // up.
    FAdapter.reset();
    if (FDataset) FDataset->RemoveFreeNotification(FOwner);
}

// Returns whether the reference actually changed; setting the same dataset again is a no-op
// returning false, which callers use to act only on a real switch. The free notification is
// registered for FOwner, so the owner's Notification hears of the dataset's destruction and can
// call Removed.
bool TqelNavDatasetRef::Set(TDataSet* value) {
    if (value == FDataset) return false;
    FAdapter.reset();
    if (FDataset) FDataset->RemoveFreeNotification(FOwner);
    FDataset = value;
    if (FDataset) {
        FDataset->FreeNotification(FOwner);
        FAdapter = GetDSAdapterFactory().CreateAdapter(FDataset);
    }
    return true;
}

// Acts only for the held dataset. No RemoveFreeNotification is needed because the dataset is
// already going away; true tells the caller to disable itself.
bool TqelNavDatasetRef::Removed(TComponent* component) {
    if (!component || component != FDataset) return false;
    FAdapter.reset();
    FDataset = nullptr;
    return true;
}

// ---- TqelnpBookmark -----------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelnpBookmark, [](auto& c) {
    c.Property("HintDown", &TqelnpBookmark::GetHintDown, &TqelnpBookmark::SetHintDown).Default(std::string());
    c.Property("HintUp", &TqelnpBookmark::GetHintUp, &TqelnpBookmark::SetHintUp).Default(std::string());
})

TqelnpBookmark::TqelnpBookmark(TComponent* owner) : TqelCustomnpBtn(owner) {
    // The glyph is loaded at construction, so the button has its image before any property is set.
    LoadDefaultGlyph();
    // A latching group of its own.
    SetGroupIndex(NewOwnGroupIndex());
    // As the only member of its group, the button needs AllowAllUp for a second click to raise it
    // again.
    SetAllowAllUp(true);
    SetDown(false);
}

TqelnpBookmark::~TqelnpBookmark() {
    // Marks the button as going away before the bookmark is freed, so notifications that arrive
    // during teardown skip Drop (see Notification).
    Destroying();
    FBookmark.clear();
}

void TqelnpBookmark::SetHintDown(const std::string& value) {
    FHintDown = value;
    ChooseHint();
}

void TqelnpBookmark::SetHintUp(const std::string& value) {
    FHintUp = value;
    ChooseHint();
}

void TqelnpBookmark::ChooseHint() {
    // Called after each change of the down state or of either hint text, so the hint shown matches
    // the state.
    SetHint(GetDown() ? FHintDown : FHintUp);
}

void TqelnpBookmark::UpdateState() {
    // Enabled only on an active dataset holding at least one record (Bof and Eof together mean
    // empty) that is not unidirectional.
    SetEnabled(DatasetActive() && !(FDataset->Bof() && FDataset->Eof()) && !FDataset->IsUniDirectional());
}

// GetDown is read as the state after the click: down takes a bookmark of the current record, or
// pops straight back up when no dataset is open; up returns to the held record.
void TqelnpBookmark::ClickAction() {
    if (GetDown()) {
        if (FDataset && FDataset->GetActive())
            FBookmark = FDataset->GetBookmark();
        else
            SetDown(false);
    } else {
        // The bookmark is freed whatever happens, and only a record that still exists is gone to.
        TBookmark held = std::move(FBookmark);
        // Cleared explicitly so the field is empty whatever the move leaves behind; the held copy
        // is the only one used from here on.
        FBookmark.clear();
        if (FDataset && FDataset->GetActive() && !held.empty() && FDataset->BookmarkValid(held))
            FDataset->GotoBookmark(held);
    }
    ChooseHint();
    NavRefocusActiveControl();
}

// Forgets the bookmark and raises the button without moving the dataset.
void TqelnpBookmark::Drop() {
    FBookmark.clear();
    if (GetDown()) SetDown(false);
    ChooseHint();
}

void TqelnpBookmark::NavMessage(TMessage& m) {
    // A bookmark belongs to the dataset it was taken on: another dataset lets it go.
    if (m.Msg == NPM_ACTIVECHANGED && reinterpret_cast<TDataSet*>(m.LParam) != FDataset) Drop();
    // The inherited handling runs after the drop, so the base class sees the button already
    // released.
    inherited::NavMessage(m);
}

void TqelnpBookmark::Notification(TComponent* component, TOperation operation) {
    // Computed before the inherited call, so the comparison uses FDataset as it was when the
    // notification arrived.
    const bool lost = operation == opRemove && component && component == FDataset;
    inherited::Notification(component, operation);
    if (lost && !IsDestroying()) Drop();
}

// ---- TqelCustomnpBookmarkMenu -------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomnpBookmarkMenu)
QEL_IMPLEMENT_CLASS(TqelnpBookmarkMenu, [](auto& c) {
    using M = TqelCustomnpBookmarkMenu;
    c.Property("BreakAtItem", &M::GetBreakAtItem, &M::SetBreakAtItem).Default(10);
    c.Property("LabelByIndexVals", &M::GetLabelByIndexVals, &M::SetLabelByIndexVals).Default(true);
    c.Property("MenuAlign", &M::GetMenuAlign, &M::SetMenuAlign).Default(paLeft);
    c.Object("MenuStrings", &M::GetMenuStrings, &M::SetMenuStrings);
})

TqelCustomnpBookmarkMenu::TqelCustomnpBookmarkMenu(TComponent* owner)
    : TqelCustomnpRecEditBtn(owner), FMenuStrings(std::make_unique<TStringList>()) {
    LoadDefaultGlyph();
    // Four default captions, one per top-level item in the order CreateMenu builds them.
    for (const char* s : {"Go To", "Add", "Remove", "Remove All"}) FMenuStrings->Add(s);
    CreateMenu();
}

TqelCustomnpBookmarkMenu::~TqelCustomnpBookmarkMenu() {
    Destroying();
    FBookmarks.clear();
    FChecked = -1;
    // The menu is owned by the button and freed with it; nothing may reach its items from now on.
    FGotoItem = FAddItem = FRemoveItem = FRemoveAllItem = nullptr;
}

void TqelCustomnpBookmarkMenu::CreateMenu() {
    // The popup is owned by the button. The Go To and Remove items get no handler: they are
    // submenus that AddBookmark fills with one child per bookmark, at the same index in both.
    FMenu = new TPopupMenu(this);
    FMenu->SetAlignment(FMenuAlign);
    auto item = [this](const char* name, void (TqelCustomnpBookmarkMenu::*handler)(TObject*)) {
        auto* it = new TMenuItem(FMenu);
        it->SetName(name);
        if (handler) it->SetOnClick(TNotifyEvent(this, handler));
        FMenu->GetItems()->Add(it);
        return it;
    };
    FGotoItem = item("miGotoBmkSubMenu", nullptr);
    FAddItem = item("miAddBmk", &TqelCustomnpBookmarkMenu::AddClick);
    FRemoveItem = item("miRemoveBmkSubMenu", nullptr);
    FRemoveAllItem = item("miRemoveAll", &TqelCustomnpBookmarkMenu::RemoveAllClick);
    // Copies FMenuStrings onto the four items just made.
    RefreshCaptions();
}

void TqelCustomnpBookmarkMenu::SetName(const std::string& name) {
    inherited::SetName(name);
    // The popup is named after the button, so "nbMenu" gives "nbMenuPopup"; an empty name leaves
    // the popup's name as it was.
    if (FMenu && !name.empty()) FMenu->SetName(name + "Popup");
}

void TqelCustomnpBookmarkMenu::Loaded() {
    inherited::Loaded();
    // SetMenuStrings skips the refresh while loading, so strings read from the form file reach the
    // items only here.
    RefreshCaptions();
}

void TqelCustomnpBookmarkMenu::RefreshCaptions() {
    // A form file may hold fewer lines than four: the items without a line keep their captions.
    TMenuItem* items[] = {FGotoItem, FAddItem, FRemoveItem, FRemoveAllItem};
    // Line i captions item i; lines past the fourth are ignored.
    for (int i = 0; i < 4 && i < FMenuStrings->Count(); ++i)
        if (items[i]) items[i]->SetCaption(FMenuStrings->Get(i));
}

void TqelCustomnpBookmarkMenu::SetMenuStrings(TStrings* value) {
    // Outside loading exactly four lines are required, and a null or wrong count raises before
    // anything is assigned; while loading, any count is accepted.
    if (!IsLoading() && (!value || value->Count() != 4))
        throw Exception("Invalid number of strings for menu items - 4 strings expected");
    FMenuStrings->Assign(value);
    if (!IsLoading()) RefreshCaptions();
}

void TqelCustomnpBookmarkMenu::SetMenuAlign(TPopupAlignment value) {
    FMenuAlign = value;
    if (FMenu) FMenu->SetAlignment(value);
}

void TqelCustomnpBookmarkMenu::SetBreakAtItem(int value) {
    // Clamped to 0..50, so 75 becomes 50; 0 means no column breaks at all.
    value = std::clamp(value, 0, 50);
    if (value == FBreakAtItem) return;
    FBreakAtItem = value;
    // At design time only the value is stored.
    if (!IsDesigning()) RedoBreaks();
}

void TqelCustomnpBookmarkMenu::RedoBreaks() {
    if (!FGotoItem || !FRemoveItem) return;
    for (int i = 0; i < FGotoItem->Count(); ++i) {
        // Breaks before each FBreakAtItem-th item except the first: with 10, items 10, 20, 30
        // start new columns. AddBookmark applies the same rule to a new item.
        const bool brk = FBreakAtItem != 0 && i > 0 && i % FBreakAtItem == 0;
        FGotoItem->Items(i)->SetBreak(brk ? mbBarBreak : mbNone);
        // The Remove submenu is checked separately, in case it holds fewer items.
        if (i < FRemoveItem->Count()) FRemoveItem->Items(i)->SetBreak(brk ? mbBarBreak : mbNone);
    }
}

void TqelCustomnpBookmarkMenu::UpdateState() {
    // Only in browse state, so bookmarks are not taken or followed while a record is being edited,
    // and not on unidirectional datasets.
    SetEnabled(DatasetActive() && FDataset->State() == dsBrowse && !FDataset->IsUniDirectional());
}

// Out-of-range indices, FChecked's -1 among them, are ignored, so Uncheck with nothing checked is
// harmless. Bookmark i owns item i in both submenus, so both are marked together.
void TqelCustomnpBookmarkMenu::CheckItem(int index, bool checked) {
    if (index < 0 || index >= BookmarkCount()) return;
    FGotoItem->Items(index)->SetChecked(checked);
    FRemoveItem->Items(index)->SetChecked(checked);
}

void TqelCustomnpBookmarkMenu::Uncheck() {
    CheckItem(FChecked, false);
    FChecked = -1;
}

void TqelCustomnpBookmarkMenu::AddBookmark() {
    if (!DatasetActive()) return;
    // The new bookmark's index, n - 1, is also the index of the two items added below.
    FBookmarks.push_back(FDataset->GetBookmark());
    const int n = BookmarkCount();
    std::string label;
    // With LabelByIndexVals the caption is the adapter's key text, left empty when there is no
    // adapter; otherwise it is numbered, as "Bookmark 3" for the third.
    if (FLabelByIndexVals && FAdapter) FAdapter->GetKeyText(label);
    if (!FLabelByIndexVals) label = "Bookmark " + std::to_string(n);
    auto add = [&](TMenuItem* parent, void (TqelCustomnpBookmarkMenu::*handler)(TObject*)) {
        auto* it = new TMenuItem(FMenu);
        it->SetCaption(label);
        it->SetOnClick(TNotifyEvent(this, handler));
        // The same rule as RedoBreaks at index n - 1: with BreakAtItem 10 the eleventh bookmark
        // (index 10) starts a new column.
        if (FBreakAtItem != 0 && n - 1 > 0 && (n - 1) % FBreakAtItem == 0) it->SetBreak(mbBarBreak);
        parent->Add(it);
    };
    add(FGotoItem, &TqelCustomnpBookmarkMenu::GotoClick);
    add(FRemoveItem, &TqelCustomnpBookmarkMenu::RemoveClick);
}

// The check marks the chosen bookmark as the current record until the next scroll unchecks it (see
// NavMessage).
void TqelCustomnpBookmarkMenu::GotoBookmark(int index) {
    if (index < 0 || index >= BookmarkCount() || !DatasetActive()) return;
    Uncheck();
    FChecked = index;
    CheckItem(index, true);
    FDataset->GotoBookmark(FBookmarks[static_cast<size_t>(index)]);
}

// Keeps the bookmark list and both submenus in step; breaks are not redone here, and callers do it
// when needed.
void TqelCustomnpBookmarkMenu::RemoveAt(int index) {
    if (index < 0 || index >= BookmarkCount()) return;
    FBookmarks.erase(FBookmarks.begin() + index);
    if (index < FGotoItem->Count()) FGotoItem->Delete(index);
    if (index < FRemoveItem->Count()) FRemoveItem->Delete(index);
}

// Unchecked first, since erasing shifts the indices after it and FChecked would point at the wrong
// item.
void TqelCustomnpBookmarkMenu::RemoveBookmark(int index) {
    if (index < 0 || index >= BookmarkCount()) return;
    Uncheck();
    RemoveAt(index);
    RedoBreaks();
}

void TqelCustomnpBookmarkMenu::ClearBookmarks() {
    // The items are reset without unchecking them, because all of them are deleted below.
    FChecked = -1;
    // Removes from the end so the remaining indices stay valid.
    for (int i = BookmarkCount() - 1; i >= 0; --i) RemoveAt(i);
    // Items left without a bookmark (none normally) go as well.
    if (FGotoItem) FGotoItem->Clear();
    if (FRemoveItem) FRemoveItem->Clear();
    FBookmarks.clear();
}

void TqelCustomnpBookmarkMenu::DropInvalidBookmarks() {
    // Without an active dataset no bookmark can be checked for validity, so all of them go.
    if (!DatasetActive()) {
        ClearBookmarks();
        return;
    }
    Uncheck();
    bool removed = false;
    // Backwards, so erasing an entry doesn't shift the ones still to be checked.
    for (int i = BookmarkCount() - 1; i >= 0; --i) {
        if (!FDataset->BookmarkValid(FBookmarks[static_cast<size_t>(i)])) {
            RemoveAt(i);
            removed = true;
        }
    }
    if (removed) RedoBreaks();
}

// Readies the menu before it pops: the submenus and Remove All need at least one bookmark. Add is
// disabled when the current record is already bookmarked, as known from a check left by
// GotoBookmark or else found by comparing the current bookmark with each held one; the first match
// is checked.
void TqelCustomnpBookmarkMenu::PrepareMenu() {
    const bool any = !FBookmarks.empty();
    FGotoItem->SetEnabled(any);
    FRemoveItem->SetEnabled(any);
    FRemoveAllItem->SetEnabled(any);
    FAddItem->SetEnabled(true);
    if (!any) return;
    if (FChecked >= 0) {
        FAddItem->SetEnabled(false);
        CheckItem(FChecked, true);
        return;
    }
    if (!DatasetActive()) return;
    TBookmark current = FDataset->GetBookmark();
    for (int i = 0; i < BookmarkCount(); ++i) {
        if (FDataset->CompareBookmarks(current, FBookmarks[static_cast<size_t>(i)]) == 0) {
            FChecked = i;
            FAddItem->SetEnabled(false);
            CheckItem(i, true);
            break;
        }
    }
}

void TqelCustomnpBookmarkMenu::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // Read before the inherited MouseUp, which may end the tracking: only a left release inside
    // the enabled button that was tracking the press pops the menu.
    const bool pop = button == mbLeft && Inside(x, y) && GetEnabled() && FTracking;
    inherited::MouseUp(button, shift, x, y);
    if (!pop || IsDestroying()) return;
    PrepareMenu();
    // The menu opens at the button's bottom-left corner, in screen coordinates.
    const TPoint p = ClientToScreen(TPoint{0, GetHeight()});
    FMenu->SetPopupComponent(this);
    FMenu->Popup(p.X, p.Y);
    // A menu command may start the button's destruction; the mouse-leave that resets its look is
    // sent only otherwise.
    if (!IsDestroying()) Perform(CM_MOUSELEAVE, 0, reinterpret_cast<intptr_t>(this));
}

void TqelCustomnpBookmarkMenu::GotoClick(TObject* sender) {
    // The clicked item's index in the Go To submenu is the bookmark's index.
    GotoBookmark(FGotoItem->IndexOf(dynamic_cast<TMenuItem*>(sender)));
    NavRefocusActiveControl();
}

void TqelCustomnpBookmarkMenu::AddClick(TObject*) {
    AddBookmark();
    NavRefocusActiveControl();
}

void TqelCustomnpBookmarkMenu::RemoveClick(TObject* sender) {
    RemoveBookmark(FRemoveItem->IndexOf(dynamic_cast<TMenuItem*>(sender)));
    NavRefocusActiveControl();
}

void TqelCustomnpBookmarkMenu::RemoveAllClick(TObject*) {
    ClearBookmarks();
    NavRefocusActiveControl();
}

void TqelCustomnpBookmarkMenu::NavMessage(TMessage& m) {
    inherited::NavMessage(m);
    switch (m.Msg) {
    // A new dataset, or one opened or closed, invalidates every bookmark; data changes drop only
    // the bookmarks no longer valid; a scroll only removes the check.
    case NPM_ACTIVECHANGED: ClearBookmarks(); break;
    case NPM_DATASETCHANGED: DropInvalidBookmarks(); break;
    case NPM_DATASETSCROLLED: Uncheck(); break;
    default: break;
    }
}

// ---- TqelCustomnpIndexCombo ---------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomnpIndexCombo)
QEL_IMPLEMENT_CLASS(TqelnpIndexCombo, [](auto& c) {
    using I = TqelCustomnpIndexCombo;
    Publish(c, {"Anchors", "Color", "Constraints", "Ctl3D", "DragCursor", "DragMode", "Enabled", "Font",
                "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint",
                "TabOrder", "TabStop", "Visible"});
    c.Property("AutoLoadItems", &I::GetAutoLoadItems, &I::SetAutoLoadItems).Default(true);
    c.Property("GoToFirst", &I::GetGoToFirst, &I::SetGoToFirst).Default(true);
    c.Object("TableIndexItems", &I::GetTableIndexItems, &I::SetTableIndexItems);
    c.Property("Sorted", &I::GetSorted, &I::SetSorted).Default(false);
    // -1 means no line is chosen.
    c.Property("ItemIndex", &I::GetItemIndex, &I::SetItemIndex).Default(-1);
    c.Event("OnChange", &TCustomComboBox::GetOnChange, &TCustomComboBox::SetOnChange);
    Publish(c, {"OnClick", "OnDblClick", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp"});
})

TqelCustomnpIndexCombo::TqelCustomnpIndexCombo(TComponent* owner)
    : TCustomComboBox(owner), FTableIndexItems(std::make_unique<TStringList>()) {
    // A drop-down list lets the user pick only listed lines; the combo stays disabled until a
    // dataset with indexes is linked.
    SetStyle(csDropDownList);
    SetBounds(0, 0, 125, 25);
    SetEnabled(false);
}

TqelCustomnpIndexCombo::~TqelCustomnpIndexCombo() {
    Destroying();
    // Releases the notification on the table the lines were loaded from.
    if (FLoadedDataset) FLoadedDataset->RemoveFreeNotification(this);
    FLoadedDataset = nullptr;
}

// Parses "ItemText;IndexNumber". "By Name;2" gives 2 and text "By Name"; "By Name; 2 " also gives
// 2 since the number is trimmed; ";2", "X;" and "X;2a" raise. A negative number parses and is
// rejected later by SetItemIndex's range check.
int TqelCustomnpIndexCombo::ParseItem(const std::string& line, std::string* text) {
    const std::string expected = "'.  Expected format 'ItemText;IndexNumber'";
    const size_t semi = line.find(';');
    if (semi == std::string::npos)
        throw EqelInvalidIndexComboItem("';' not found in item '" + line + expected);
    if (semi == 0) throw EqelInvalidIndexComboItem("ItemText not found in item '" + line + expected);
    const std::string num = Trim(line.substr(semi + 1));
    int value = 0;
    auto r = std::from_chars(num.data(), num.data() + num.size(), value);
    if (num.empty() || r.ec != std::errc() || r.ptr != num.data() + num.size())
        throw EqelInvalidIndexComboItem("Index number not found in item '" + line + expected);
    if (text) *text = line.substr(0, semi);
    return value;
}

void TqelCustomnpIndexCombo::RebuildVisibleItems() {
    if (FSortedItems) {
        // Sorted by the shown text, so that the visible list and the lines stay in the same order.
        std::vector<std::string> lines;
        for (int i = 0; i < FTableIndexItems->Count(); ++i) lines.push_back(FTableIndexItems->Get(i));
        // The key is the upper-cased text before the first ';'. The stable sort keeps equal keys
        // in their order: "b;0", "A;1" becomes "A;1", "b;0".
        auto key = [](const std::string& s) { return UpperCase(s.substr(0, s.find(';'))); };
        std::stable_sort(lines.begin(), lines.end(),
                         [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
        FTableIndexItems->Clear();
        for (auto& l : lines) FTableIndexItems->Add(l);
    }
    // The visible items follow the lines one to one, so combo position i is line i.
    TStrings* items = GetItems();
    items->BeginUpdate();
    items->Clear();
    for (int i = 0; i < FTableIndexItems->Count(); ++i) {
        const std::string line = FTableIndexItems->Get(i);
        // Only the text before ';' is shown; a line without ';' is shown whole.
        items->Add(line.substr(0, line.find(';')));
    }
    items->EndUpdate();
}

void TqelCustomnpIndexCombo::SetTableIndexItems(TStrings* value) {
    FTableIndexItems->Assign(value);
    if (IsLoading()) return;
    RebuildVisibleItems();
    // The new lines are shown; applying one to the dataset is for ItemIndex (or loading) to do.
    FIndexItem = std::clamp(FIndexItem, -1, FTableIndexItems->Count() - 1);
    TCustomComboBox::SetItemIndex(FIndexItem);
}

// Unlike SetTableIndexItems this reapplies the position, so after a re-sort the index of whichever
// line now sits at FIndexItem is set on the dataset.
void TqelCustomnpIndexCombo::SetSorted(bool value) {
    if (value == FSortedItems) return;
    FSortedItems = value;
    if (IsLoading()) return;
    RebuildVisibleItems();
    SetItemIndex(FIndexItem);
}

void TqelCustomnpIndexCombo::RememberIndex() {
    ReadIndexIdentity(Adapter(), FIndexName, FIndexFieldNames, FIndexFieldCount);
}

bool TqelCustomnpIndexCombo::IndexIdentityChanged() {
    std::string name, fields;
    int count = 0;
    ReadIndexIdentity(Adapter(), name, fields, count);
    return name != FIndexName || fields != FIndexFieldNames || count != FIndexFieldCount;
}

// While loading the value is only stored. Otherwise it is clamped, and -1 clears the selection
// without touching the dataset; any other position has its line parsed (a malformed line raises)
// and the index at that number is set, then the dataset moves to its first record when GoToFirst.
void TqelCustomnpIndexCombo::SetItemIndex(int value) {
    if (IsLoading()) {
        FIndexItem = value;
        return;
    }
    value = std::clamp(value, -1, FTableIndexItems->Count() - 1);
    if (value == -1) {
        FIndexItem = -1;
        TCustomComboBox::SetItemIndex(-1);
        return;
    }
    if (TqelDatasetAdapter* a = Adapter()) {
        const int number = ParseItem(FTableIndexItems->Get(value));
        TIndexDefs* defs = a->GetIndexDefs();
        // The definitions are read again only when the table marked them out of date (opened again,
        // another table): choosing an index must not query the schema each time.
        if (defs && !defs->GetUpdated()) defs->Update();
        // The number must address an existing definition: "X;3" with three definitions raises.
        if (!defs || number < 0 || number >= defs->Count())
            throw EqelInvalidIndexComboOperation("Index number '" + std::to_string(number) +
                                                 "' not found in DataSet.IndexDefs");
        // Our own index change must not be taken for one made elsewhere.
        const bool guarded = FGuard;
        FGuard = true;
        try {
            a->SetIndexName(defs->Items(number)->GetName());
            if (Dataset() && Dataset()->GetActive() && FGoToFirst) Dataset()->First();
        } catch (...) {
            // The guard returns to its earlier value, not to false, so a call made while already
            // guarded leaves the guard on.
            FGuard = guarded;
            throw;
        }
        FGuard = guarded;
        NavRefocusFrom(this);
        // Remembering the new identity makes the dataset-changed message that follows look
        // unchanged, so Dispatch does not resynchronise.
        RememberIndex();
    }
    // Without an adapter only the shown selection changes.
    FIndexItem = value;
    TCustomComboBox::SetItemIndex(value);
}

void TqelCustomnpIndexCombo::Reevaluate() {
    TqelDatasetAdapter* a = Adapter();
    // Enabled only while the link is active, the dataset is open and the adapter reports indexes.
    SetEnabled(FLinkActive && Dataset() && Dataset()->GetActive() && a && a->HasIndexes());
}

// Works the other way from SetItemIndex: it reads the dataset's current index, finds its position
// in IndexDefs and selects the first line carrying that number. With the current index second in
// IndexDefs and lines "Name;0", "Date;1", item 1 is chosen; no match gives -1. A call while
// guarded returns at once.
void TqelCustomnpIndexCombo::Synchronise() {
    if (FGuard) return;
    FGuard = true;
    try {
        Reevaluate();
        int found = -1;
        if (GetEnabled()) {
            TqelDatasetAdapter* a = Adapter();
            TIndexDefs* defs = a->GetIndexDefs();
            // Unlike SetItemIndex, the definitions are read again each time here.
            if (defs) defs->Update();
            RememberIndex();
            int position = -1;
            for (int i = 0; defs && i < defs->Count(); ++i)
                if (defs->Items(i)->GetName() == FIndexName) {
                    position = i;
                    break;
                }
            for (int i = 0; position >= 0 && i < FTableIndexItems->Count(); ++i) {
                try {
                    if (ParseItem(FTableIndexItems->Get(i)) == position) {
                        found = i;
                        break;
                    }
                } catch (const EqelInvalidIndexComboItem&) {
                    // A malformed line matches no index.
                }
            }
        }
        // A disabled combo shows no selection.
        FIndexItem = found;
        TCustomComboBox::SetItemIndex(found);
    } catch (...) {
        // The guard is released before the error passes on, so later synchronisations are not
        // blocked.
        FGuard = false;
        throw;
    }
    FGuard = false;
}

// Builds one "Name;position" line per index definition and remembers which dataset they came from.
// The message names TTable, but only a dataset and an adapter are required.
void TqelCustomnpIndexCombo::LoadItems() {
    TqelDatasetAdapter* a = Adapter();
    if (!Dataset() || !a) throw EqelInvalidIndexComboOperation("DataSet of class TTable required");
    TIndexDefs* defs = a->GetIndexDefs();
    TStringList lines;
    if (defs) {
        defs->Update();
        for (int i = 0; i < defs->Count(); ++i)
            lines.Add(defs->Items(i)->GetName() + ";" + std::to_string(i));
    }
    // The first definition with an empty name is shown as "<Primary Key>".
    if (lines.Count() > 0 && lines.Get(0) == ";0") lines.Put(0, "<Primary Key>;0");
    // The notification moves to the new source, so Notification clears FLoadedDataset if that
    // dataset is freed.
    if (FLoadedDataset) FLoadedDataset->RemoveFreeNotification(this);
    FLoadedDataset = Dataset();
    FLoadedDataset->FreeNotification(this);
    SetTableIndexItems(&lines);
    // Applies the kept position to the freshly loaded lines.
    SetItemIndex(FIndexItem);
}

void TqelCustomnpIndexCombo::ActiveChanged(TDataSet* dataset, bool active) {
    // Leaving a dataset ends its free notification, which the table the lines came from still needs.
    if (FRef.Set(dataset) && FLoadedDataset) FLoadedDataset->FreeNotification(this);
    FLinkActive = active;
    // A switch of datasets reaches the combo as the link going inactive on the old dataset, then
    // active on the new one: the position chosen on the old one is applied to the new one. The
    // same dataset opened again is synchronised instead (its order may have changed meanwhile).
    const bool arrived = dataset && FCarriedItem >= 0 && dataset != FCarriedFrom;
    TqelDatasetAdapter* a = Adapter();
    // Lines are loaded automatically only from a dataset other than the one they came from, so
    // reopening the same table keeps its lines.
    if (FAutoLoadItems && active && dataset && dataset->GetActive() && dataset != FLoadedDataset && a &&
        a->HasIndexes()) {
        // A carried position is used only when nothing is chosen on the new dataset.
        if (FIndexItem < 0 && arrived) FIndexItem = FCarriedItem;
        LoadItems();
    }
    Reevaluate();
    if (!GetEnabled()) {
        // Example: item 2 chosen on A, A closes: 2 is carried from A and the selection cleared. B
        // opens: arrived, so 2 is applied to B. A opens again instead: not arrived, so Synchronise
        // reads A's index.
        if (FIndexItem >= 0) {
            FCarriedItem = FIndexItem;
            FCarriedFrom = dataset;
        }
        SetItemIndex(-1);
        return;
    }
    if (FIndexItem == -1 && arrived) FIndexItem = FCarriedItem;
    // The carried position is spent once the combo is enabled.
    FCarriedItem = -1;
    FCarriedFrom = nullptr;
    if (FIndexItem == -1)
        Synchronise();
    else
        SetItemIndex(FIndexItem);
}

// Placed on a navigation container, the combo takes the container's dataset as if its active state
// had just changed; skipped while loading or being destroyed.
void TqelCustomnpIndexCombo::SetParent(TWinControl* parent) {
    inherited::SetParent(parent);
    if (!parent || IsDestroying() || IsLoading()) return;
    if (dynamic_cast<TqelNavContainerIntf*>(parent)) {
        TDataSet* ds = NavContainerDataSet(parent);
        ActiveChanged(ds, ds && ds->GetActive());
    }
}

// Navigation messages in this range are handled here and not passed on. For active-changed, WParam
// nonzero means active; a dataset change resynchronises only when the index identity differs and
// the change is not the combo's own.
void TqelCustomnpIndexCombo::Dispatch(TMessage& m) {
    if (m.Msg >= NPM_ACTIVECHANGED && m.Msg <= NPM_ACTIVEFIELDCHANGED) {
        if (IsDestroying()) return;
        if (m.Msg == NPM_ACTIVECHANGED)
            ActiveChanged(reinterpret_cast<TDataSet*>(m.LParam), m.WParam != 0);
        else if (m.Msg == NPM_DATASETCHANGED && !FGuard && IndexIdentityChanged())
            Synchronise();
        return;
    }
    inherited::Dispatch(m);
}

void TqelCustomnpIndexCombo::Loaded() {
    inherited::Loaded();
    // Applies what loading stored: the position reaches the dataset only when it is open,
    // otherwise it is just shown, clamped to the lines.
    RebuildVisibleItems();
    if (Dataset() && Dataset()->GetActive())
        SetItemIndex(FIndexItem);
    else
        TCustomComboBox::SetItemIndex(std::clamp(FIndexItem, -1, FTableIndexItems->Count() - 1));
}

void TqelCustomnpIndexCombo::Change() {
    // The user chose a line: apply it, once, then tell the program.
    if (!FGuard && !FUserChoosing) {
        FUserChoosing = true;
        try {
            // FUserChoosing makes a Change raised again while the choice is being applied pass
            // straight to the inherited handler.
            SetItemIndex(TCustomComboBox::GetItemIndex());
        } catch (...) {
            FUserChoosing = false;
            throw;
        }
        FUserChoosing = false;
    }
    inherited::Change();
}

void TqelCustomnpIndexCombo::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    if (operation != opRemove) return;
    // Each reference is cleared separately, since one dataset may be held in several roles.
    if (component == FLoadedDataset) FLoadedDataset = nullptr;
    if (component == FCarriedFrom) FCarriedFrom = nullptr;
    // Losing the linked dataset disables the combo, unless the combo is going away itself.
    if (FRef.Removed(component) && !IsDestroying()) {
        FLinkActive = false;
        SetEnabled(false);
    }
}

// ---- TqelCustomnpRangeEdit ----------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomnpRangeEdit)
QEL_IMPLEMENT_CLASS(TqelnpRangeEdit, [](auto& c) {
    using R = TqelCustomnpRangeEdit;
    Publish(c, {"Anchors"});
    c.Property("AutoSelect", &TCustomEdit::GetAutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
    c.Property("BorderStyle", &TCustomEdit::GetBorderStyle, &TCustomEdit::SetBorderStyle).Default(bsSingle);
    c.Property("CharCase", &TCustomEdit::GetCharCase, &TCustomEdit::SetCharCase).Default(ecNormal);
    Publish(c, {"Color", "Constraints", "Ctl3D", "DragCursor", "DragMode", "Enabled", "Font"});
    c.Property("GoToFirst", &R::GetGoToFirst, &R::SetGoToFirst).Default(true);
    c.Property("MaxLength", &TCustomEdit::GetMaxLength, &TCustomEdit::SetMaxLength).Default(0);
    Publish(c, {"ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("Separator", &R::GetSeparator, &R::SetSeparator).Default(std::string("-"));
    Publish(c, {"ShowHint", "TabOrder", "TabStop", "Visible"});
    c.Event("OnChange", &TCustomEdit::GetOnChange, &TCustomEdit::SetOnChange);
    Publish(c, {"OnClick", "OnDblClick", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp"});
})

TqelCustomnpRangeEdit::TqelCustomnpRangeEdit(TComponent* owner) : TCustomEdit(owner) {
    // Disabled until Reset finds an index whose first field can take a range.
    SetBounds(0, 0, 125, 25);
    SetEnabled(false);
}

TqelCustomnpRangeEdit::~TqelCustomnpRangeEdit() {
    Destroying();
}

// With separator "-" and a string key: "Sm" gives low "Sm" and high "Sm" plus kMaxKeyChar,
// reaching every key starting with "Sm"; "A - C" gives "A" and "C" plus that char; "A-" gives high
// from GetFieldTypeMaxText. A numeric key "10-20" gives 10 and 20. Without a separator the text is
// not trimmed.
void TqelCustomnpRangeEdit::SplitRange(const std::string& text, const std::string& separator, bool stringKey,
                                       TFieldType keyType, std::string& low, std::string& high) {
    // An empty separator separates nothing (find would match at 0 and empty the low bound).
    const size_t at = separator.empty() ? std::string::npos : text.find(separator);
    if (at == std::string::npos) {
        low = text;
        high = stringKey ? text + kMaxKeyChar : text;
        return;
    }
    low = Trim(text.substr(0, at));
    high = Trim(text.substr(at + separator.size()));
    if (high.empty())
        high = GetFieldTypeMaxText(keyType);
    else if (stringKey)
        high += kMaxKeyChar;
}

// Empty text cancels the range. Otherwise the bounds go into the first index field only, between
// SetRangeStart, SetRangeEnd and ApplyRange.
void TqelCustomnpRangeEdit::ApplyTypedRange() {
    TqelDatasetAdapter* a = Adapter();
    TDataSet* ds = Dataset();
    if (!a || !ds || !GetEnabled()) return;
    const std::string text = GetText();
    if (text.empty()) {
        a->CancelRange();
        if (FGoToFirst) ds->First();
        NavRefocusFrom(this);
        return;
    }
    std::string low, high;
    SplitRange(text, FSeparator, FKeyFieldType == ftString, FKeyFieldType, low, high);
    try {
        a->SetRangeStart();
        a->GetIndexField(0)->SetAsString(low);
        a->SetRangeEnd();
        a->GetIndexField(0)->SetAsString(high);
        a->ApplyRange();
        // A table lands on the first record of its new range already: a second trip is not needed.
        if (FGoToFirst && !ds->Bof()) ds->First();
    } catch (...) {
        // No half-made range: cancel it (which also ends the key entry) before passing the error on.
        try {
            if (ds->State() == dsSetKey) ds->Cancel();
            a->CancelRange();
            if (FGoToFirst) ds->First();
        } catch (...) {
            // The first error is the one the user needs to see.
        }
        throw;
    }
    NavRefocusFrom(this);
}

void TqelCustomnpRangeEdit::KeyDown(uint16_t& key, TShiftState shift) {
    // Enter applies the range and is consumed, so the form does not handle it as well.
    if (key == VK_RETURN) {
        key = 0;
        if (GetEnabled()) ApplyTypedRange();
        return;
    }
    inherited::KeyDown(key, shift);
}

void TqelCustomnpRangeEdit::KeyPress(char& key) {
    // The character Enter produces is dropped too, so it never reaches the edit's text.
    if (key == '\r') {
        key = 0;
        return;
    }
    inherited::KeyPress(key);
}

bool TqelCustomnpRangeEdit::IndexIdentityChanged() {
    std::string name, fields;
    int count = 0;
    ReadIndexIdentity(Adapter(), name, fields, count);
    return name != FIndexName || fields != FIndexFieldNames || count != FIndexFieldCount;
}

// Reads the index identity and the type of its first field. The edit is enabled only for an active
// link and a range key type, and the text is cleared because it was written for the previous
// index; the range in force is not cancelled here.
void TqelCustomnpRangeEdit::Reset() {
    TqelDatasetAdapter* a = Adapter();
    TIndexDefs* defs = a && a->CanSetRange() && a->HasIndexes() ? a->GetIndexDefs() : nullptr;
    bool enable = false;
    FKeyFieldType = ftUnknown;
    if (defs) {
        defs->Update();
        ReadIndexIdentity(a, FIndexName, FIndexFieldNames, FIndexFieldCount);
        if (FIndexFieldCount > 0)
            if (TField* f = a->GetIndexField(0)) FKeyFieldType = f->DataType();
        enable = FLinkActive && IsRangeKeyType(FKeyFieldType);
    } else {
        FIndexName.clear();
        FIndexFieldNames.clear();
        FIndexFieldCount = 0;
    }
    SetEnabled(enable);
    SetText(std::string());
}

void TqelCustomnpRangeEdit::SetParent(TWinControl* parent) {
    inherited::SetParent(parent);
    if (!parent || IsDestroying() || IsLoading()) return;
    if (dynamic_cast<TqelNavContainerIntf*>(parent)) {
        TDataSet* ds = NavContainerDataSet(parent);
        // Placed on a navigation container, the edit links to its dataset and resets.
        FRef.Set(ds);
        FLinkActive = ds && ds->GetActive();
        Reset();
    }
}

void TqelCustomnpRangeEdit::Dispatch(TMessage& m) {
    if (m.Msg >= NPM_ACTIVECHANGED && m.Msg <= NPM_ACTIVEFIELDCHANGED) {
        if (IsDestroying()) return;
        if (m.Msg == NPM_ACTIVECHANGED) {
            FRef.Set(reinterpret_cast<TDataSet*>(m.LParam));
            FLinkActive = m.WParam != 0;
            // Without an adapter no range can be set: the edit is emptied and disabled.
            if (Adapter()) {
                Reset();
            } else {
                SetText(std::string());
                SetEnabled(false);
            }
        } else if (m.Msg == NPM_DATASETCHANGED && Dataset() && Dataset()->State() != dsSetKey &&
                   IndexIdentityChanged()) {
            Reset();
        }
        return;
    }
    inherited::Dispatch(m);
}

void TqelCustomnpRangeEdit::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    // The dataset's destruction disables the edit, unless it is going away itself.
    if (operation == opRemove && FRef.Removed(component) && !IsDestroying()) {
        FLinkActive = false;
        SetEnabled(false);
    }
}

// ---- filter buttons -----------------------------------------------------------------------------------

namespace {

// The filter follows the button's dataset: a filter made on another dataset does not follow the
// focus, so it goes off, the button comes up and the text is forgotten.
void KeepFilterOnDataset(TqelCustomnpBtn* button, TqelCustomDBFilter* filter) {
    // Nothing happens while the filter already works on the button's dataset, both null included.
    if (filter->GetDataSet() == button->Dataset()) return;
    if (button->GetDown()) {
        filter->Deactivate();
        button->SetDown(false);
    }
    // The text goes first: it was written for the old dataset's fields.
    filter->SetFilter(std::string());
    filter->SetDataSet(button->Dataset());
}

// Another control replaced the dataset's one shared filter: ours is no longer in force.
void CheckSharedFilter(TqelCustomnpBtn* button, TqelCustomDBFilter* filter) {
    TqelDatasetAdapter* a = button->Adapter();
    // Checked only while the button is down and the adapter says the dataset's filter is shared; a
    // different filter text means ours was replaced.
    if (!button->GetDown() || !a || !a->SharesDatasetFilter()) return;
    std::string current;
    a->GetFilterText(current);
    if (current != filter->GetFilter()) {
        filter->Deactivate();
        button->SetDown(false);
    }
}

} // namespace

QEL_IMPLEMENT_CLASS(TqelnpFilterExpression, [](auto& c) {
    using F = TqelnpFilterExpression;
    c.Property("AllowEdit", &F::GetAllowEdit, &F::SetAllowEdit).Default(true);
    c.Property("Filter", &F::GetFilter, &F::SetFilter).Default(std::string());
    c.Property("FilterOptions", &F::GetFilterOptions, &F::SetFilterOptions).Default(TFilterOptions());
    c.Property("GoToFirst", &F::GetGoToFirst, &F::SetGoToFirst).Default(true);
    c.Property("HelpContext", &F::GetHelpContext, &F::SetHelpContext).Default(0);
    c.Property("HintDown", &F::GetHintDown, &F::SetHintDown).Default(std::string());
    c.Property("HintUp", &F::GetHintUp, &F::SetHintUp).Default(std::string());
    c.Property("Active", &F::GetActive, &F::SetActive).Default(false);
    c.Event("OnFilterRecord", &F::GetOnFilterRecord, &F::SetOnFilterRecord);
    c.Event("OnCheckEnabled", &F::GetOnCheckEnabled, &F::SetOnCheckEnabled);
    c.Event("OnEdited", &F::GetOnEdited, &F::SetOnEdited);
    c.Event("OnActivate", &F::GetOnActivate, &F::SetOnActivate);
    c.Event("OnDeactivate", &F::GetOnDeactivate, &F::SetOnDeactivate);
})

TqelnpFilterExpression::TqelnpFilterExpression(TComponent* owner)
    : TqelCustomnpBtn(owner), FFilter(std::make_unique<TqelDBDataSetFilter>(nullptr)) {
    LoadDefaultGlyph();
    SetGroupIndex(NewOwnGroupIndex());
    SetAllowAllUp(true);
    SetDown(false);
    // AutoActivate stays off except while EditFilter edits an active filter.
    FFilter->SetAutoActivate(false);
    // The filter's activation events set the down state, so the button mirrors the filter however
    // it is switched.
    FFilter->SetOnActivate(TNotifyEvent(this, &TqelnpFilterExpression::FilterActivated));
    FFilter->SetOnDeactivate(TNotifyEvent(this, &TqelnpFilterExpression::FilterDeactivated));
}

TqelnpFilterExpression::~TqelnpFilterExpression() {
    Destroying();
    // The filter's last deactivation must not reach a button that is going away.
    FFilter->SetOnActivate(TNotifyEvent());
    FFilter->SetOnDeactivate(TNotifyEvent());
    FFilter.reset();
}

bool TqelnpFilterExpression::GetActive() const {
    // Until UpdateState applies the values from the form file, they are read back as stored.
    return FPending ? FPendingActive : FFilter->GetActive();
}

void TqelnpFilterExpression::SetActive(bool value) {
    if (IsLoading()) {
        // While loading, the value waits until the filter has its dataset.
        FPending = true;
        FPendingActive = value;
        return;
    }
    FFilter->SetActive(value);
}

std::string TqelnpFilterExpression::GetFilter() const {
    return FPending ? FPendingFilter : FFilter->GetFilter();
}

void TqelnpFilterExpression::SetFilter(const std::string& value) {
    if (IsLoading()) {
        FPending = true;
        FPendingFilter = value;
        return;
    }
    FFilter->SetFilter(value);
}

void TqelnpFilterExpression::SetHintDown(const std::string& value) {
    FHintDown = value;
    ChooseHint();
}

void TqelnpFilterExpression::SetHintUp(const std::string& value) {
    FHintUp = value;
    ChooseHint();
}

void TqelnpFilterExpression::ChooseHint() {
    SetHint(GetDown() ? FHintDown : FHintUp);
}

void TqelnpFilterExpression::Loaded() {
    inherited::Loaded();
    ChooseHint();
}

void TqelnpFilterExpression::UpdateState() {
    KeepFilterOnDataset(this, FFilter.get());
    // Applied once, when the link is active with a dataset; a failed activation is swallowed and
    // the down state follows the result.
    if (FPending && FLinkActive && FDataset) {
        // What the form file said, now that the filter has its dataset.
        FPending = false;
        FFilter->SetFilter(FPendingFilter);
        if (FPendingActive) {
            try {
                FFilter->Activate();
            } catch (const std::exception&) {
                // A stored filter that no longer compiles leaves the button up.
            }
        }
        SetDown(FFilter->GetActive());
        ChooseHint();
    }
    TqelDatasetAdapter* fa = FFilter->Adapter();
    // Enabled when the filter can activate, or when it is empty but editing is allowed on a
    // dataset that can be filtered, so the user can write one.
    bool enabled = FFilter->CanActivate() ||
                   (FFilter->GetFilter().empty() && FAllowEdit && FDataset && fa && fa->CanFilter());
    // The handler is called with the computed value before it is applied.
    FOnCheckEnabled(this, FDataset, enabled);
    SetEnabled(enabled);
}

void TqelnpFilterExpression::NavMessage(TMessage& m) {
    inherited::NavMessage(m);
    if (m.Msg == NPM_DATASETCHANGED) CheckSharedFilter(this, FFilter.get());
}

// AutoActivate is on during the edit only when the filter was active, and off again afterwards
// whether the edit succeeds or raises. OnEdited fires only when the edit is confirmed.
bool TqelnpFilterExpression::EditFilter() {
    const bool active = FFilter->GetActive();
    if (active) FFilter->SetAutoActivate(true);
    bool confirmed = false;
    try {
        confirmed = FFilter->Edit();
    } catch (...) {
        FFilter->SetAutoActivate(false);
        throw;
    }
    FFilter->SetAutoActivate(false);
    if (confirmed) FOnEdited(this);
    return confirmed;
}

void TqelnpFilterExpression::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    inherited::MouseDown(button, shift, x, y);
    // A right click edits the filter without changing the down state.
    if (button == mbRight && FAllowEdit && GetEnabled() && !IsDestroying()) EditFilter();
}

void TqelnpFilterExpression::ClickAction() {
    if (GetDown()) {
        // Pressing down with nothing to filter on offers the editor first.
        if (FFilter->GetFilter().empty() && !FFilter->GetOnFilterRecord() && FAllowEdit) EditFilter();
        if (!FFilter->GetFilter().empty() || FFilter->GetOnFilterRecord()) {
            try {
                FFilter->Activate();
            } catch (...) {
                // A failed activation raises the button before the error passes on; an activation
                // that leaves the filter inactive raises it too.
                SetDown(false);
                ChooseHint();
                throw;
            }
            if (!FFilter->GetActive()) SetDown(false);
        } else {
            SetDown(false);
        }
    } else {
        // Raising the button takes the filter off.
        FFilter->Deactivate();
    }
    ChooseHint();
    NavRefocusActiveControl();
}

void TqelnpFilterExpression::FilterActivated(TObject*) {
    if (IsDestroying()) return;
    SetDown(true);
    ChooseHint();
    // Activation while loading does not fire the user's events.
    if (!IsLoading()) FOnActivate(this);
}

void TqelnpFilterExpression::FilterDeactivated(TObject*) {
    if (IsDestroying()) return;
    SetDown(false);
    ChooseHint();
    if (!IsLoading()) FOnDeactivate(this);
}

// ---- TqelnpFilterActive -------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelnpFilterActive, [](auto& c) {
    using F = TqelnpFilterActive;
    c.Property("FilterOptions", &F::GetFilterOptions, &F::SetFilterOptions).Default(TFilterOptions());
    c.Property("GoToFirst", &F::GetGoToFirst, &F::SetGoToFirst).Default(true);
    c.Property("HintDown", &F::GetHintDown, &F::SetHintDown).Default(std::string());
    c.Property("HintUp", &F::GetHintUp, &F::SetHintUp).Default(std::string());
    c.Event("OnNoFilter", &F::GetOnNoFilter, &F::SetOnNoFilter);
})

TqelnpFilterActive::TqelnpFilterActive(TComponent* owner)
    : TqelnpActiveFieldBtn(owner), FFilter(std::make_unique<TqelDBDataSetFilter>(nullptr)) {
    LoadDefaultGlyph();
    SetGroupIndex(NewOwnGroupIndex());
    SetAllowAllUp(true);
    SetDown(false);
    // Unlike the expression button, this filter activates automatically.
    FFilter->SetAutoActivate(true);
    FFilter->SetOnActivate(TNotifyEvent(this, &TqelnpFilterActive::FilterActivated));
    FFilter->SetOnDeactivate(TNotifyEvent(this, &TqelnpFilterActive::FilterDeactivated));
}

TqelnpFilterActive::~TqelnpFilterActive() {
    Destroying();
    FFilter->SetOnActivate(TNotifyEvent());
    FFilter->SetOnDeactivate(TNotifyEvent());
    FFilter.reset();
}

void TqelnpFilterActive::SetHintDown(const std::string& value) {
    FHintDown = value;
    ChooseHint();
}

void TqelnpFilterActive::SetHintUp(const std::string& value) {
    FHintUp = value;
    ChooseHint();
}

void TqelnpFilterActive::ChooseHint() {
    SetHint(GetDown() ? FHintDown : FHintUp);
}

void TqelnpFilterActive::UpdateState() {
    KeepFilterOnDataset(this, FFilter.get());
    TqelDatasetAdapter* a = FAdapter.get();
    // The active field must belong to this button's dataset and have a type in the
    // ftString..ftDateTime span.
    const bool fieldOk = FActiveField && FActiveField->GetDataSet() == FDataset &&
                         FActiveField->DataType() >= ftString && FActiveField->DataType() <= ftDateTime;
    // A filter in force can always be taken off, whichever field has the focus now.
    SetEnabled(DatasetActive() && a && a->CanFilter() && (fieldOk || GetDown()));
}

void TqelnpFilterActive::NavMessage(TMessage& m) {
    inherited::NavMessage(m);
    if (m.Msg == NPM_DATASETCHANGED) CheckSharedFilter(this, FFilter.get());
}

void TqelnpFilterActive::ClickAction() {
    if (GetDown()) {
        try {
            TqelDatasetAdapter* a = FAdapter.get();
            // The expression filters on the active field's current value, with the adapter's name
            // style, or 0 without one.
            const std::string expr = BuildFieldValueFilter(FActiveField, a ? a->FilterFieldNameStyle() : 0);
            FFilter->SetFilter(expr);
            // Activate is called only when the filter is not active yet.
            if (!FFilter->GetActive() && FFilter->CanActivate()) FFilter->Activate();
        } catch (...) {
            // Whatever went wrong, the outcome is the same: no filter.
        }
        // Whatever failed, a filter not in force raises the button and fires OnNoFilter.
        if (!FFilter->GetActive()) {
            SetDown(false);
            ChooseHint();
            FOnNoFilter(this);
        }
    } else {
        try {
            FFilter->Deactivate();
        } catch (...) {
            // This button never raises.
        }
    }
    ChooseHint();
    NavRefocusActiveControl();
}

void TqelnpFilterActive::FilterActivated(TObject*) {
    if (IsDestroying()) return;
    SetDown(true);
    ChooseHint();
}

void TqelnpFilterActive::FilterDeactivated(TObject*) {
    if (IsDestroying()) return;
    SetDown(false);
    ChooseHint();
}

// ---- dialog buttons -----------------------------------------------------------------------------------

namespace {
TqelnpRecordDialogProc& RangeDialog() {
    // Each dialog procedure is a function-local static, empty until set; the buttons raise when it
    // is empty.
    static TqelnpRecordDialogProc proc;
    return proc;
}
TqelnpRecordDialogProc& FindKeyDialog() {
    static TqelnpRecordDialogProc proc;
    return proc;
}
TqelnpRecordDialogProc& QueryParamsDialog() {
    static TqelnpRecordDialogProc proc;
    return proc;
}

template <typename T, typename C>
void PublishDialogHelp(C& c) {
    // Shared by all three dialog buttons: help button off and context 0 unless set.
    c.Property("DlgHelpButton", &T::GetDlgHelpButton, &T::SetDlgHelpButton).Default(false);
    c.Property("DlgHelpContext", &T::GetDlgHelpContext, &T::SetDlgHelpContext).Default(0);
}
} // namespace

TqelnpRecordDialogProc SetRangeDialogProc(TqelnpRecordDialogProc proc) {
    // Returns the procedure it replaces, so a caller can restore it later.
    return std::exchange(RangeDialog(), std::move(proc));
}
TqelnpRecordDialogProc SetFindKeyDialogProc(TqelnpRecordDialogProc proc) {
    return std::exchange(FindKeyDialog(), std::move(proc));
}
TqelnpRecordDialogProc SetQueryParamsDialogProc(TqelnpRecordDialogProc proc) {
    return std::exchange(QueryParamsDialog(), std::move(proc));
}

QEL_IMPLEMENT_CLASS(TqelnpRange, [](auto& c) { PublishDialogHelp<TqelnpRange>(c); })
QEL_IMPLEMENT_CLASS(TqelnpFindKey, [](auto& c) { PublishDialogHelp<TqelnpFindKey>(c); })
QEL_IMPLEMENT_CLASS(TqelnpQueryParams, [](auto& c) { PublishDialogHelp<TqelnpQueryParams>(c); })

TqelnpRange::TqelnpRange(TComponent* owner) : TqelnpDialogBtn(owner) {
    LoadDefaultGlyph();
}

void TqelnpRange::UpdateState() {
    // Enabled only in browse state on an active dataset whose adapter can set a range.
    SetEnabled(DatasetActive() && FAdapter && FAdapter->CanSetRange() && FDataset->State() == dsBrowse);
}

void TqelnpRange::ClickAction() {
    if (!RangeDialog()) throw EqelNavPanelException("The key range dialog is not available");
    // The dialog gets the button, dataset, adapter and the help settings.
    RangeDialog()(this, FDataset, FAdapter.get(), FDlgHelpContext, FDlgHelpButton);
    NavRefocusActiveControl();
}

TqelnpFindKey::TqelnpFindKey(TComponent* owner) : TqelnpDialogBtn(owner) {
    LoadDefaultGlyph();
}

void TqelnpFindKey::UpdateState() {
    // Enabled only in browse state on an active dataset whose adapter can find a key.
    SetEnabled(DatasetActive() && FAdapter && FAdapter->CanFindKey() && FDataset->State() == dsBrowse);
}

void TqelnpFindKey::ClickAction() {
    if (!FindKeyDialog()) throw EqelNavPanelException("The find key dialog is not available");
    FindKeyDialog()(this, FDataset, FAdapter.get(), FDlgHelpContext, FDlgHelpButton);
    NavRefocusActiveControl();
}

TqelnpQueryParams::TqelnpQueryParams(TComponent* owner) : TqelnpDialogBtn(owner) {
    LoadDefaultGlyph();
}

void TqelnpQueryParams::UpdateState() {
    // The active state is not required: enabled whenever the adapter has at least one parameter.
    SetEnabled(FDataset && FAdapter && FAdapter->HasParams() && FAdapter->GetParamCount() > 0);
}

void TqelnpQueryParams::NavMessage(TMessage& m) {
    inherited::NavMessage(m);
    // Parameters are edited while the query is closed too.
    if (m.Msg == NPM_ACTIVECHANGED) UpdateState();
}

void TqelnpQueryParams::ContainerChanged() {
    inherited::ContainerChanged();
    // Placed on a container whose query is closed: still enabled.
    if (FContainer && !IsDestroying()) UpdateState();
}

void TqelnpQueryParams::ClickAction() {
    if (!QueryParamsDialog()) throw EqelNavPanelException("The query parameters dialog is not available");
    QueryParamsDialog()(this, FDataset, FAdapter.get(), FDlgHelpContext, FDlgHelpButton);
    NavRefocusActiveControl();
}

} // namespace qel
