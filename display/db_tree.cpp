/*
 * Builds a tree from a chain of datasets, one collection item per depth, and keeps each dataset on
 * the record behind the node the user picks. TqelDBTreeLevel holds a data source and the field
 * names that give a node its text and images. TqelDBTreeSources is the collection the tree owns,
 * and any change to an item makes the tree repaint. TqelDBTreeView turns one level's records into
 * nodes, and each node's data is a bookmark on the heap that the tree owns until the node or the
 * tree goes away. Expanding, clicking and double-clicking walk those bookmarks from the root down,
 * and mouse-wheel messages go to the tree's own events first.
 */
#include "display/db_tree.h"

#include "platform/controls/forms.h"
#include "platform/controls/publish.h"

namespace qel {

// ---- TqelDBTreeLevel ----------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelDBTreeLevel, [](auto& c) {
    using L = TqelDBTreeLevel;
    // Each setter below ignores a value equal to the current one; a real change calls
    // Changed(false), so the owning collection hears of it.
    c.Property("DataField", &L::GetDataField, &L::SetDataField);
    c.Property("DataSource", &L::GetDataSource, &L::SetDataSource);
    c.Property("ImageField", &L::GetImageField, &L::SetImageField);
    c.Property("OverlayImageField", &L::GetOverlayImageField, &L::SetOverlayImageField);
    c.Property("SelImageField", &L::GetSelImageField, &L::SetSelImageField);
    c.Property("StateImageField", &L::GetStateImageField, &L::SetStateImageField);
})

TqelDBTreeLevel::TqelDBTreeLevel(TCollection* collection) : TCollectionItem(collection) {}

// An equal source returns early, so the free notification is not registered again and no change is
// reported.
void TqelDBTreeLevel::SetDataSource(TDataSource* v) {
    if (v == FDataSource) return;
    FDataSource = v;
    // The tree hears of the source's removal and clears every level that uses it.
    auto* sources = dynamic_cast<TqelDBTreeSources*>(Collection());
    // A level outside a TqelDBTreeSources, or in one with no tree, registers nothing and gets no
    // removal notice.
    if (v && sources && sources->Tree()) v->FreeNotification(sources->Tree());
    Changed(false);
}

// Shared by the five field-name setters: the string is written in place, and only a different
// value reports a change.
void TqelDBTreeLevel::SetText(std::string& field, const std::string& v) {
    if (v == field) return;
    field = v;
    Changed(false);
}

void TqelDBTreeLevel::SetDataField(const std::string& v) {
    SetText(FDataField, v);
}
void TqelDBTreeLevel::SetImageField(const std::string& v) {
    SetText(FImageField, v);
}
void TqelDBTreeLevel::SetSelImageField(const std::string& v) {
    SetText(FSelImageField, v);
}
void TqelDBTreeLevel::SetStateImageField(const std::string& v) {
    SetText(FStateImageField, v);
}
void TqelDBTreeLevel::SetOverlayImageField(const std::string& v) {
    SetText(FOverlayImageField, v);
}

// Copies through the setters, so a copied source gets the same free-notification registration as
// one set by hand; any other source type goes to the base class.
void TqelDBTreeLevel::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TqelDBTreeLevel*>(source)) {
        SetDataSource(s->FDataSource);
        SetDataField(s->FDataField);
        SetImageField(s->FImageField);
        SetSelImageField(s->FSelImageField);
        SetStateImageField(s->FStateImageField);
        SetOverlayImageField(s->FOverlayImageField);
        return;
    }
    TCollectionItem::Assign(source);
}

// Example: a source "Orders" owned by a module "DM", in a tree owned by a form, shows as
// "DM.Orders"; with the tree's owner, or no owner, it shows as "Orders". With no source the
// collection item's default name is used.
std::string TqelDBTreeLevel::GetDisplayName() const {
    if (!FDataSource) return TCollectionItem::GetDisplayName();
    auto* sources = dynamic_cast<TqelDBTreeSources*>(Collection());
    TComponent* treeOwner = sources && sources->Tree() ? sources->Tree()->Owner() : nullptr;
    TComponent* sourceOwner = FDataSource->Owner();
    if (sourceOwner && sourceOwner != treeOwner) return sourceOwner->GetName() + "." + FDataSource->GetName();
    return FDataSource->GetName();
}

// ---- TqelDBTreeSources --------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelDBTreeSources)

TqelDBTreeSources::TqelDBTreeSources(TqelDBTreeView* tree)
    : TCollection(TqelDBTreeLevel::StaticClass()), FTree(tree) {}

// The tree acts as the collection's persistence owner.
TPersistent* TqelDBTreeSources::GetOwner() const {
    return FTree;
}

// Any item change only repaints: nodes already loaded keep the text and bookmarks they were built
// with.
void TqelDBTreeSources::Update(TCollectionItem*) {
    if (FTree) FTree->LevelsChanged();
}

// ---- TqelDBTreeView -----------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelDBTreeView, [](auto& c) {
    using T = TqelDBTreeView;
    Publish(c, {"Align", "Anchors"});
    c.Property("AutoExpand", &TCustomTreeView::GetAutoExpand, &TCustomTreeView::SetAutoExpand).Default(false);
    Publish(c, {"BiDiMode"});
    c.Property("BorderStyle", &TCustomTreeView::GetBorderStyle, &TCustomTreeView::SetBorderStyle)
        .Default(bsSingle);
    Publish(c, {"Color", "Ctl3D", "Constraints"});
    // DataField and DataSource come from the selection and their setters do nothing, so neither is
    // written to the form file.
    c.Property("DataField", &T::GetDataField, &T::SetDataField).Stored(false);
    c.Property("DataSource", &T::GetDataSource, &T::SetDataSource).Stored(false);
    // Stored as an object; reading it back goes through SetDataSources, which assigns into the
    // collection the tree owns.
    c.Object("DataSources", &T::GetDataSources, &T::SetDataSources);
    Publish(c, {"DragKind", "DragCursor", "DragMode", "Enabled", "Font"});
    c.Property("HideSelection", &TCustomTreeView::GetHideSelection, &TCustomTreeView::SetHideSelection)
        .Default(true);
    c.Property("Images", &TCustomTreeView::GetImages, &TCustomTreeView::SetImages);
    c.Property("Indent", &TCustomTreeView::GetIndent, &TCustomTreeView::SetIndent).Default(19);
    // The stored default matches the initial value of FOptions, so only a changed set is written.
    c.Property("Options", &T::GetOptions, &T::SetOptions)
        .Default(TqelDBTreeOptions{qdtSyncOnClick, qdtExpandOnDblClick});
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("ReadOnly", &TCustomTreeView::GetReadOnly, &TCustomTreeView::SetReadOnly).Default(false);
    c.Property("RightClickSelect", &TCustomTreeView::GetRightClickSelect,
               &TCustomTreeView::SetRightClickSelect)
        .Default(false);
    c.Property("ShowButtons", &TCustomTreeView::GetShowButtons, &TCustomTreeView::SetShowButtons)
        .Default(true);
    Publish(c, {"ShowHint"});
    c.Property("ShowLines", &TCustomTreeView::GetShowLines, &TCustomTreeView::SetShowLines).Default(true);
    c.Property("ShowRoot", &TCustomTreeView::GetShowRoot, &TCustomTreeView::SetShowRoot).Default(true);
    c.Property("StateImages", &TCustomTreeView::GetStateImages, &TCustomTreeView::SetStateImages);
    c.Property("SyncQELNavPanel", &T::GetSyncQELNavPanel, &T::SetSyncQELNavPanel).Default(true);
    Publish(c, {"TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    Publish(c, {"Visible"});
    c.Event("OnChange", &TCustomTreeView::GetOnChange, &TCustomTreeView::SetOnChange);
    c.Event("OnChanging", &TCustomTreeView::GetOnChanging, &TCustomTreeView::SetOnChanging);
    Publish(c, {"OnClick"});
    c.Event("OnCollapsed", &TCustomTreeView::GetOnCollapsed, &TCustomTreeView::SetOnCollapsed);
    c.Event("OnCollapsing", &TCustomTreeView::GetOnCollapsing, &TCustomTreeView::SetOnCollapsing);
    Publish(c, {"OnContextPopup", "OnDblClick"});
    c.Event("OnDeletion", &TCustomTreeView::GetOnDeletion, &TCustomTreeView::SetOnDeletion);
    Publish(c, {"OnDragDrop", "OnDragOver"});
    c.Event("OnEdited", &TCustomTreeView::GetOnEdited, &TCustomTreeView::SetOnEdited);
    c.Event("OnEditing", &TCustomTreeView::GetOnEditing, &TCustomTreeView::SetOnEditing);
    Publish(c, {"OnEndDock", "OnEndDrag", "OnEnter", "OnExit"});
    c.Event("OnExpanding", &TCustomTreeView::GetOnExpanding, &TCustomTreeView::SetOnExpanding);
    c.Event("OnExpanded", &TCustomTreeView::GetOnExpanded, &TCustomTreeView::SetOnExpanded);
    c.Event("OnGetImageIndex", &TCustomTreeView::GetOnGetImageIndex, &TCustomTreeView::SetOnGetImageIndex);
    c.Event("OnGetSelectedIndex", &TCustomTreeView::GetOnGetSelectedIndex,
            &TCustomTreeView::SetOnGetSelectedIndex);
    c.Event("OnGetText", &T::GetOnGetText, &T::SetOnGetText);
    c.Event("OnMouseWheel", &T::GetOnMouseWheel, &T::SetOnMouseWheel);
    c.Event("OnMouseWheelDown", &T::GetOnMouseWheelDown, &T::SetOnMouseWheelDown);
    c.Event("OnMouseWheelUp", &T::GetOnMouseWheelUp, &T::SetOnMouseWheelUp);
    Publish(c, {"OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                "OnStartDock", "OnStartDrag"});
})

TqelDBTreeView::TqelDBTreeView(TComponent* owner)
    : TCustomTreeView(owner), FDataSources(std::make_unique<TqelDBTreeSources>(this)) {}

// FDestroying makes Delete skip the base handling for any node deleted from here on.
TqelDBTreeView::~TqelDBTreeView() {
    // The nodes' bookmarks go with the nodes; no deletion notices reach a tree being destroyed.
    FDestroying = true;
    // The walk follows GetNext through every node at every depth; clearing the data after the
    // delete means a later Delete of the same node finds nullptr.
    for (TTreeNode* n = GetItems()->GetFirstNode(); n; n = n->GetNext()) {
        delete NodeBookmark(n);
        n->SetData(nullptr);
    }
    // Removes the registrations made in TqelDBTreeLevel::SetDataSource, so no source reports its
    // removal to a tree that no longer exists.
    for (int i = 0; i < FDataSources->Count(); ++i)
        if (TDataSource* s = FDataSources->Items(i)->GetDataSource()) s->RemoveFreeNotification(this);
}

void TqelDBTreeView::LevelsChanged() {
    Invalidate();
}

void TqelDBTreeView::Notification(TComponent* component, TOperation operation) {
    TCustomTreeView::Notification(component, operation);
    // The collection pointer is checked because a notification can arrive while it does not exist.
    if (operation != opRemove || !FDataSources) return;
    for (int i = 0; i < FDataSources->Count(); ++i) {
        TqelDBTreeLevel* level = FDataSources->Items(i);
        // Clearing goes through SetDataSource, so the tree repaints once for each level that loses
        // its source.
        if (level->GetDataSource() == component) level->SetDataSource(nullptr);
    }
}

// The node's depth is the level index. Example: with two levels, a selected depth-1 node gives
// level 1's source, and a depth-2 node gives nullptr.
TDataSource* TqelDBTreeView::GetDataSource() const {
    TTreeNode* sel = GetSelected();
    if (IsDesigning() || !sel) return nullptr;
    int level = sel->Level();
    return level < FDataSources->Count() ? FDataSources->Items(level)->GetDataSource() : nullptr;
}

std::string TqelDBTreeView::GetDataField() const {
    TTreeNode* sel = GetSelected();
    if (IsDesigning() || !sel) return {};
    int level = sel->Level();
    return level < FDataSources->Count() ? FDataSources->Items(level)->GetDataField() : std::string();
}

// A level out of range, or whose dataset is missing or closed, adds nothing. Nodes are appended
// and none are cleared, and each Begin/Disable is paired with its End/Enable even when an
// exception passes through.
void TqelDBTreeView::LoadLevel(int level, TTreeNode* parent) {
    if (level < 0 || level >= FDataSources->Count()) return;
    TqelDBTreeLevel* def = FDataSources->Items(level);
    TDataSet* ds = def->DataSet();
    if (!ds || !ds->GetActive()) return;
    TTreeNodes* nodes = GetItems();
    nodes->BeginUpdate();
    try {
        // The masters of the parent's path are positioned first, so a detail dataset linked to
        // them holds only the parent's records.
        if (parent) PositionPath(parent);
        ds->DisableControls();
        try {
            // Fields are looked up once per level, not once per record.
            TField* textField = def->GetDataField().empty() ? nullptr : ds->FieldByName(def->GetDataField());
            // An empty name means no field, so that image index stays unset.
            auto optional = [ds](const std::string& name) {
                return name.empty() ? nullptr : ds->FieldByName(name);
            };
            TField* image = optional(def->GetImageField());
            TField* selImage = optional(def->GetSelImageField());
            TField* stateImage = optional(def->GetStateImageField());
            TField* overlay = optional(def->GetOverlayImageField());
            const bool hasNextLevel = level + 1 < FDataSources->Count();
            // Every record of the dataset, from the first, becomes one node.
            ds->First();
            while (!ds->Eof()) {
                std::string text = textField ? textField->AsString() : std::string();
                FOnGetText(this, level, ds, text);
                // The bookmark stays with the unique_ptr until a node holds it, so a failed add
                // frees it. After release the node owns it, and Delete or the destructor frees it.
                auto bookmark = std::make_unique<TBookmarkStr>(ds->GetBookmarkStr());
                TTreeNode* node = parent ? nodes->AddChildObject(parent, text, bookmark.get())
                                         : nodes->AddObject(nullptr, text, bookmark.get());
                bookmark.release();
                // Field values are cast from AsInteger to the int index the node takes.
                if (image) node->SetImageIndex(static_cast<int>(image->AsInteger()));
                if (selImage) node->SetSelectedIndex(static_cast<int>(selImage->AsInteger()));
                if (stateImage) node->SetStateIndex(static_cast<int>(stateImage->AsInteger()));
                if (overlay) node->SetOverlayIndex(static_cast<int>(overlay->AsInteger()));
                // A node above the last level can expand before its children are loaded.
                if (hasNextLevel) node->SetHasChildren(true);
                ds->Next();
            }
        } catch (...) {
            ds->EnableControls();
            throw;
        }
        ds->EnableControls();
    } catch (...) {
        nodes->EndUpdate();
        throw;
    }
    nodes->EndUpdate();
}

// The recursion runs from the root down, so each master moves before its detail. A node deeper
// than the last level, or one without a bookmark, moves nothing.
void TqelDBTreeView::PositionPath(TTreeNode* node) {
    if (!node) return;
    if (node->GetParent()) PositionPath(node->GetParent());
    int level = node->Level();
    if (level >= FDataSources->Count()) return;
    TDataSet* ds = FDataSources->Items(level)->DataSet();
    const TBookmarkStr* bookmark = NodeBookmark(node);
    if (!ds || !bookmark) return;
    ds->DisableControls();
    try {
        // The dataset is only moved when its bookmark differs, so a dataset already on the record
        // is not scrolled again.
        if (ds->GetActive() && ds->GetBookmarkStr() != *bookmark) ds->SetBookmarkStr(*bookmark);
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

void TqelDBTreeView::PositionOn(TTreeNode* node) {
    if (!node) return;
    PositionPath(node);
    // The form announces the tree again as its active control, so controls that follow the focused
    // control read the new level's DataSource and DataField.
    if (!FSyncQELNavPanel) return;
    TCustomForm* form = GetParentForm(this);
    // This happens only when the tree is the form's active control; a tree without a form is never
    // re-announced.
    if (form && form->GetActiveControl() == this) {
        form->SetActiveControl(nullptr);
        form->SetActiveControl(this);
    }
}

bool TqelDBTreeView::CanExpand(TTreeNode* node) {
    int level = node->Level();
    // A node loads children only while it has none and a next level exists. Example: with two
    // levels, a childless depth-0 node loads level 1, and a depth-1 node loads nothing. The base
    // class then decides whether the node expands.
    if (node->Count() == 0 && level + 1 < FDataSources->Count()) LoadLevel(level + 1, node);
    return TCustomTreeView::CanExpand(node);
}

void TqelDBTreeView::Collapse(TTreeNode* node) {
    TCustomTreeView::Collapse(node);
    if (FOptions.Contains(qdtClearOnCollapse) && node->Count() > 0) {
        // Deleting the children goes through the Delete override, so their bookmarks are freed
        // with them.
        node->DeleteChildren();
        // Loaded again on the next expansion.
        node->SetHasChildren(node->Level() + 1 < FDataSources->Count());
    }
}

// This runs for every node deleted. Freeing and clearing the data here makes a second pass over
// the same node find nullptr.
void TqelDBTreeView::Delete(TTreeNode* node) {
    if (!FDestroying) TCustomTreeView::Delete(node);
    delete NodeBookmark(node);
    node->SetData(nullptr);
}

void TqelDBTreeView::Click() {
    if (FOptions.Contains(qdtSyncOnClick) && GetSelected()) {
        // The node is read before positioning and selected again once the datasets and the form
        // have been updated.
        TTreeNode* sel = GetSelected();
        PositionOn(sel);
        SetSelected(sel);
    }
    TCustomTreeView::Click();
}

void TqelDBTreeView::DblClick() {
    TTreeNode* sel = GetSelected();
    // This only expands a closed node that has never been loaded and has a level below it. Expand
    // reaches CanExpand, which loads the children.
    if (FOptions.Contains(qdtExpandOnDblClick) && sel && !sel->GetExpanded() && sel->Count() == 0 &&
        sel->Level() + 1 < FDataSources->Count())
        sel->Expand(false);
    TCustomTreeView::DblClick();
}

void TqelDBTreeView::Dispatch(TMessage& message) {
    if (message.Msg == WM_MOUSEWHEEL && !IsDesigning()) {
        // The low word of WParam holds the mouse-key flags, which are translated into a shift
        // state.
        const uintptr_t keys = message.WParamLo();
        TShiftState shift;
        if (keys & MK_SHIFT) shift += ssShift;
        if (keys & MK_CONTROL) shift += ssCtrl;
        if (keys & MK_LBUTTON) shift += ssLeft;
        if (keys & MK_RBUTTON) shift += ssRight;
        if (keys & MK_MBUTTON) shift += ssMiddle;
        // The high word is a signed 16-bit distance. Example: 0xFF88 read as int16_t is -120, a
        // turn toward the user, which goes to OnMouseWheelDown.
        const int delta = static_cast<int16_t>(message.WParamHi());
        const TPoint pos{message.LParamLo(), message.LParamHi()};
        bool handled = false;
        // OnMouseWheel is asked first. Only if it leaves Handled false does the direction event
        // run, and a delta of 0 reaches neither of them.
        FOnMouseWheel(this, shift, delta, pos, handled);
        if (!handled && delta < 0) FOnMouseWheelDown(this, shift, pos, handled);
        if (!handled && delta > 0) FOnMouseWheelUp(this, shift, pos, handled);
        // A handled turn sets the result and skips the base class, so the tree does not scroll. At
        // design time every wheel message goes straight to the base class.
        if (handled) {
            message.Result = 1;
            return;
        }
    }
    TCustomTreeView::Dispatch(message);
}

} // namespace qel
