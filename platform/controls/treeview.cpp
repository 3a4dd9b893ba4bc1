// Tree views: nodes and their lists, the flat list of rows on screen, expanding and collapsing,
// selection with its veto, drawing of lines, buttons, images and labels, keyboard, mouse and the
// in-place label editor, and the nodes in form files.
#include "platform/controls/treeview.h"

#include <algorithm>
#include <cstring>

#include "platform/controls/publish.h"
#include "platform/core/clock.h"
#include "platform/core/filer.h"
#include "platform/core/streams.h"
#include "platform/core/strutils.h"

namespace qel {

namespace {
constexpr uintptr_t EditTimerId = 0x7E01;
constexpr uint32_t SearchTimeout = 1000;

// Matches only when prefix is no longer than s, so substr never reaches past the end of s; the
// first prefix.size() characters of s are then compared with CompareText, e.g. s "Folder" and
// prefix "fo" compare "Fo" with "fo".
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return prefix.size() <= s.size() && CompareText(s.substr(0, prefix.size()), prefix) == 0;
}
} // namespace

// ---- TTreeNode
// -----------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TTreeNode)

TTreeNode::TTreeNode(TTreeNodes* owner) : FOwner(owner) {}

// Deleting a child runs its own destructor, which deletes its children in turn, so a whole subtree
// goes with its top node; the owner's count and sibling lists are not touched here.
TTreeNode::~TTreeNode() {
    for (TTreeNode* c : FChildren) delete c;
}

// A node without an owner list has no view, and every setter below then changes only its own
// field.
TCustomTreeView* TTreeNode::TreeView() const {
    return FOwner ? FOwner->Owner() : nullptr;
}

// The old cached width goes to TextChanged so it can tell whether this text may have been the
// widest row; setting FTextWidth to -1 makes TextWidth measure the new text again.
void TTreeNode::SetText(const std::string& v) {
    if (v == FText) return;
    FText = v;
    int oldWidth = FTextWidth;
    FTextWidth = -1;
    if (TCustomTreeView* t = TreeView()) {
        t->TextChanged(this, oldWidth);
        t->NodeChanged(this);
    }
}

void TTreeNode::SetImageIndex(int v) {
    // Unchanged values repaint nothing: image callbacks set them while the node is being drawn.
    if (v == FImageIndex) return;
    FImageIndex = v;
    if (TCustomTreeView* t = TreeView()) t->NodeChanged(this);
}

void TTreeNode::SetSelectedIndex(int v) {
    if (v == FSelectedIndex) return;
    FSelectedIndex = v;
    if (TCustomTreeView* t = TreeView()) t->NodeChanged(this);
}

void TTreeNode::SetStateIndex(int v) {
    if (v == FStateIndex) return;
    FStateIndex = v;
    if (TCustomTreeView* t = TreeView()) t->NodeChanged(this);
}

void TTreeNode::SetOverlayIndex(int v) {
    if (v == FOverlayIndex) return;
    FOverlayIndex = v;
    if (TCustomTreeView* t = TreeView()) t->NodeChanged(this);
}

// FHasChildren lets a node show a button before any children exist; DoExpand clears it again when
// OnExpanding adds none.
void TTreeNode::SetHasChildren(bool v) {
    if (v == FHasChildren) return;
    FHasChildren = v;
    if (TCustomTreeView* t = TreeView()) t->NodeChanged(this);
}

// Both branches go through the node's Expand or Collapse, so the view's events and veto apply;
// neither recurses.
void TTreeNode::SetExpanded(bool v) {
    if (v)
        Expand(false);
    else
        Collapse(false);
}

// The view holds a single selection, so at most one node of a tree reports true, and a node
// without a view never does.
bool TTreeNode::GetSelected() const {
    TCustomTreeView* t = TreeView();
    return t && t->GetSelected() == this;
}

// Clearing works only when this node holds the selection; SetSelected(false) on any other node
// leaves the selection as it is.
void TTreeNode::SetSelected(bool v) {
    TCustomTreeView* t = TreeView();
    if (!t) return;
    if (v)
        t->SetSelected(this);
    else if (t->GetSelected() == this)
        t->SetSelected(nullptr);
}

// Only direct children are indexed; an index outside 0..Count()-1 throws EListError naming the
// index.
TTreeNode* TTreeNode::Item(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FChildren[static_cast<size_t>(index)];
}

// Counts ancestors, so a root is level 0 and its children are level 1.
int TTreeNode::Level() const {
    int l = 0;
    for (TTreeNode* p = FParent; p; p = p->FParent) ++l;
    return l;
}

// A linear search in the parent's children, or in the owner's roots for a root; -1 when the node
// is not in that list.
int TTreeNode::Index() const {
    const auto& sib = FParent ? FParent->FChildren : FOwner->FRoots;
    auto it = std::find(sib.begin(), sib.end(), this);
    return it == sib.end() ? -1 : static_cast<int>(it - sib.begin());
}

// The position in depth-first order over all nodes, collapsed or not, found by walking from the
// first node, so the cost grows with the tree.
int TTreeNode::AbsoluteIndex() const {
    int i = 0;
    for (TTreeNode* n = FOwner->GetFirstNode(); n; n = n->GetNext(), ++i)
        if (n == this) return i;
    return -1;
}

// Index is a linear search, so stepping through siblings this way costs the sibling count at each
// step.
TTreeNode* TTreeNode::GetNextSibling() const {
    const auto& sib = FParent ? FParent->FChildren : FOwner->FRoots;
    int i = Index();
    return i >= 0 && i + 1 < static_cast<int>(sib.size()) ? sib[static_cast<size_t>(i + 1)] : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
    const auto& sib = FParent ? FParent->FChildren : FOwner->FRoots;
    int i = Index();
    return i > 0 ? sib[static_cast<size_t>(i - 1)] : nullptr;
}

// Depth-first successor over all nodes: the first child if there is one, else the next sibling of
// this node or of the nearest ancestor that has one. In A{B,C}, D the node after C is D, and
// nothing follows D.
TTreeNode* TTreeNode::GetNext() const {
    if (!FChildren.empty()) return FChildren.front();
    for (const TTreeNode* n = this; n; n = n->FParent)
        if (TTreeNode* s = n->GetNextSibling()) return s;
    return nullptr;
}

// Depth-first predecessor: the deepest last descendant of the previous sibling, else the parent.
// In A{B,C}, D the node before D is C, and the node before B is A.
TTreeNode* TTreeNode::GetPrev() const {
    TTreeNode* p = GetPrevSibling();
    if (!p) return FParent;
    while (!p->FChildren.empty()) p = p->FChildren.back();
    return p;
}

// The same walk as GetNext, but it steps into children only when the node is expanded; it does not
// check whether this node itself is on screen.
TTreeNode* TTreeNode::GetNextVisible() const {
    if (FExpanded && !FChildren.empty()) return FChildren.front();
    for (const TTreeNode* n = this; n; n = n->FParent)
        if (TTreeNode* s = n->GetNextSibling()) return s;
    return nullptr;
}

// Mirrors GetPrev but descends only through expanded nodes, so the result is the row just above
// when this node is visible.
TTreeNode* TTreeNode::GetPrevVisible() const {
    TTreeNode* p = GetPrevSibling();
    if (!p) return FParent;
    while (p->FExpanded && !p->FChildren.empty()) p = p->FChildren.back();
    return p;
}

// Visible means every ancestor is expanded, so roots always are; the scroll position plays no
// part.
bool TTreeNode::IsVisible() const {
    for (TTreeNode* p = FParent; p; p = p->FParent)
        if (!p->FExpanded) return false;
    return true;
}

// Checks every ancestor, not only the direct parent; a node is never its own parent here.
bool TTreeNode::HasAsParent(const TTreeNode* node) const {
    for (TTreeNode* p = FParent; p; p = p->FParent)
        if (p == node) return true;
    return false;
}

// With a view the change goes through DoExpand and its events and veto; without one the flag is
// set directly. Recursion into the children runs even when this node's own expand was refused or
// when it has no children to show.
void TTreeNode::Expand(bool recurse) {
    TCustomTreeView* t = TreeView();
    if (GetHasChildren() && !FExpanded) {
        if (t)
            t->DoExpand(this, true);
        else
            FExpanded = true;
    }
    if (recurse)
        for (size_t i = 0; i < FChildren.size(); ++i) FChildren[i]->Expand(true);
}

// Unlike Expand there is no GetHasChildren test: any expanded node can collapse, and the recursion
// again runs regardless of the veto.
void TTreeNode::Collapse(bool recurse) {
    TCustomTreeView* t = TreeView();
    if (FExpanded) {
        if (t)
            t->DoExpand(this, false);
        else
            FExpanded = false;
    }
    if (recurse)
        for (size_t i = 0; i < FChildren.size(); ++i) FChildren[i]->Collapse(true);
}

// Each collapsed ancestor is expanded from the parent upward; if a handler refuses one, RowOf
// gives -1 and MakeRowVisible ignores it.
void TTreeNode::MakeVisible() {
    for (TTreeNode* p = FParent; p; p = p->FParent)
        if (!p->FExpanded) p->Expand(false);
    if (TCustomTreeView* t = TreeView()) t->MakeRowVisible(t->RowOf(this));
}

// Goes through the owner so the count, the sibling list and the view's deletion handling are all
// updated.
void TTreeNode::Delete() {
    FOwner->Delete(this);
}

// Deleting from the back matches TTreeNodes::Delete, which searches the sibling list from its end.
void TTreeNode::DeleteChildren() {
    while (!FChildren.empty()) FOwner->Delete(FChildren.back());
    FHasChildren = false;
    if (TCustomTreeView* t = TreeView()) t->NodeChanged(this);
}

// False without a view or when BeginEdit refuses, for example because the view is read-only or has
// no window.
bool TTreeNode::EditText() {
    TCustomTreeView* t = TreeView();
    return t && t->BeginEdit(this);
}

// Acts only when this node is the one being edited; otherwise any other edit in progress is left
// alone.
void TTreeNode::EndEdit(bool cancel) {
    TCustomTreeView* t = TreeView();
    if (t && t->FEditNode == this) t->EndEditing(cancel);
}

// Returns an empty rect when the node is under a collapsed ancestor. The top may lie outside the
// client area when the row is scrolled away; e.g. row 7 with top index 5 and item height 17 gives
// top 34. Only the text rect is shifted by the horizontal scroll; the full-row rect spans the
// client width.
TRect TTreeNode::DisplayRect(bool textOnly) const {
    TCustomTreeView* t = TreeView();
    if (!t) return {};
    auto* self = const_cast<TTreeNode*>(this);
    int row = t->RowOf(self);
    if (row < 0) return {};
    int top = (row - t->FTopIndex) * t->ItemHeight();
    if (textOnly) return OffsetRect(t->TextRectOf(self, top), -t->FScrollX, 0);
    return {0, top, t->GetClientRect().Width(), top + t->ItemHeight()};
}

// Fields are copied directly, so there is one repaint at the end instead of one per field. The
// source's children are appended after any children this node already has, and the expanded state
// is not copied.
void TTreeNode::Assign(TPersistent* source) {
    if (auto* n = dynamic_cast<TTreeNode*>(source)) {
        FText = n->FText;
        FData = n->FData;
        FImageIndex = n->FImageIndex;
        FSelectedIndex = n->FSelectedIndex;
        FStateIndex = n->FStateIndex;
        FOverlayIndex = n->FOverlayIndex;
        FHasChildren = n->FHasChildren;
        for (TTreeNode* c : n->FChildren) {
            TTreeNode* mine = FOwner->AddChild(this, c->FText);
            mine->Assign(c);
        }
        if (TCustomTreeView* t = TreeView()) t->NodeChanged(this);
        return;
    }
    TPersistent::Assign(source);
}

// ---- TTreeNodes
// ----------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TTreeNodes)

TTreeNodes::TTreeNodes(TCustomTreeView* owner) : FOwner(owner) {}

// Roots are deleted directly, without the per-node NodeDeleting notices that Delete sends.
TTreeNodes::~TTreeNodes() {
    for (TTreeNode* n : FRoots) delete n;
}

// Every insertion path meets here. naAdd and naAddFirst put the node among the relative's
// siblings, naAddChild and naAddChildFirst among its children, and naInsert just before it. E.g.
// with siblings [A,B,C], naInsert relative to B gives index 1 and so [A,new,B,C]. A null relative
// makes the new node a root, appended for naAdd and naInsert.
TTreeNode* TTreeNodes::InternalAdd(TTreeNode* relative, const std::string& s, void* data,
                                   TNodeAttachMode mode) {
    if (relative && relative->FOwner != this) throw EInvalidOperation("Node belongs to another tree");
    auto node = std::make_unique<TTreeNode>(this);
    node->FText = s;
    node->FData = data;
    TTreeNode* parent = nullptr;
    std::vector<TTreeNode*>* list = nullptr;
    size_t at = 0;
    switch (mode) {
    case naAdd:
    case naAddFirst:
        parent = relative ? relative->FParent : nullptr;
        list = &SiblingsOf(parent);
        at = mode == naAdd ? list->size() : 0;
        break;
    case naAddChild:
    case naAddChildFirst:
        parent = relative;
        list = &SiblingsOf(parent);
        at = mode == naAddChild ? list->size() : 0;
        break;
    case naInsert:
        parent = relative ? relative->FParent : nullptr;
        list = &SiblingsOf(parent);
        at = relative ? static_cast<size_t>(relative->Index()) : list->size();
        break;
    }
    node->FParent = parent;
    TTreeNode* result = node.get();
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(at), node.release());
    ++FCount;
    // StructureChanged marks the row list stale; during an update it stops there, so a batch
    // rebuilds the rows once at EndUpdate.
    if (FOwner) FOwner->StructureChanged();
    return result;
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const std::string& s) {
    return InternalAdd(sibling, s, nullptr, naAdd);
}
TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const std::string& s, void* data) {
    return InternalAdd(sibling, s, data, naAdd);
}
TTreeNode* TTreeNodes::AddFirst(TTreeNode* sibling, const std::string& s) {
    return InternalAdd(sibling, s, nullptr, naAddFirst);
}
TTreeNode* TTreeNodes::AddObjectFirst(TTreeNode* sibling, const std::string& s, void* data) {
    return InternalAdd(sibling, s, data, naAddFirst);
}
TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& s) {
    return InternalAdd(parent, s, nullptr, naAddChild);
}
TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const std::string& s, void* data) {
    return InternalAdd(parent, s, data, naAddChild);
}
TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, const std::string& s) {
    return InternalAdd(parent, s, nullptr, naAddChildFirst);
}
TTreeNode* TTreeNodes::AddChildObjectFirst(TTreeNode* parent, const std::string& s, void* data) {
    return InternalAdd(parent, s, data, naAddChildFirst);
}
TTreeNode* TTreeNodes::Insert(TTreeNode* sibling, const std::string& s) {
    return InternalAdd(sibling, s, nullptr, naInsert);
}
TTreeNode* TTreeNodes::InsertObject(TTreeNode* sibling, const std::string& s, void* data) {
    return InternalAdd(sibling, s, data, naInsert);
}

void TTreeNodes::Delete(TTreeNode* node) {
    // FDeleting stops a second Delete of the same node, for example from an OnDeletion handler,
    // and tells NodeDeleting not to move the selection onto a node that is already going.
    if (!node || node->FOwner != this || node->FDeleting) return;
    node->FDeleting = true;
    // Children go first, each announced to the tree view, then the node itself.
    while (!node->FChildren.empty()) Delete(node->FChildren.back());
    if (FOwner) FOwner->NodeDeleting(node);
    // Searched from the end: clearing a list deletes its last nodes first.
    auto& sib = SiblingsOf(node->FParent);
    auto it = std::find(sib.rbegin(), sib.rend(), node);
    if (it != sib.rend()) sib.erase(std::next(it).base());
    TTreeNode* parent = node->FParent;
    // A parent that loses its last child is marked collapsed, so adding children later needs a new
    // expand through DoExpand.
    if (parent && parent->FChildren.empty()) parent->FExpanded = false;
    --FCount;
    delete node;
    // Called once per deleted node; inside BeginUpdate/EndUpdate, as Clear does, it only marks the
    // rows stale.
    if (FOwner) FOwner->StructureChanged();
}

// Batching makes the view rebuild its rows and scroll bars once, not once per node.
void TTreeNodes::Clear() {
    BeginUpdate();
    while (!FRoots.empty()) Delete(FRoots.back());
    EndUpdate();
}

// FCount counts every node at every level, and the index is the depth-first position found by
// walking from the first node, so the cost grows with the index.
TTreeNode* TTreeNodes::Item(int index) const {
    if (index < 0 || index >= FCount)
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    TTreeNode* n = GetFirstNode();
    for (int i = 0; i < index && n; ++i) n = n->GetNext();
    return n;
}

// Updates nest: each BeginUpdate needs its own EndUpdate.
void TTreeNodes::BeginUpdate() {
    ++FUpdateCount;
}

void TTreeNodes::EndUpdate() {
    // Only the outermost EndUpdate rebuilds the view, and an EndUpdate with no update open does
    // nothing.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FOwner) FOwner->StructureChanged();
}

// The Clear inside nests within this update, so the view refreshes once, after all copies are
// made.
void TTreeNodes::Assign(TPersistent* source) {
    if (auto* other = dynamic_cast<TTreeNodes*>(source)) {
        BeginUpdate();
        Clear();
        for (TTreeNode* r : other->FRoots) {
            TTreeNode* n = Add(nullptr, r->FText);
            n->Assign(r);
        }
        EndUpdate();
        return;
    }
    TPersistent::Assign(source);
}

// The binary form of the nodes: a count of roots, then each node depth first as its image, selected,
// state and overlay indexes, its child count and its text (length and bytes), all little-endian.
namespace {
// Writes the low byte first; e.g. 300 (0x12C) becomes the bytes 2C 01 00 00.
void PutInt(TStream& s, int32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    s.WriteBuffer(b, 4);
}
// Fewer than four bytes left throws EReadError instead of returning a partial value.
int32_t GetInt(TStream& s) {
    uint8_t b[4];
    if (s.Read(b, 4) != 4) throw EReadError("Tree view node data is truncated");
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}
} // namespace

// Preorder: each node is written before its children, and its child count lets ReadData rebuild
// the shape. FData, FHasChildren and the expanded state are not stored.
void TTreeNodes::WriteData(TStream& s) const {
    std::function<void(const TTreeNode*)> write = [&](const TTreeNode* n) {
        PutInt(s, n->FImageIndex);
        PutInt(s, n->FSelectedIndex);
        PutInt(s, n->FStateIndex);
        PutInt(s, n->FOverlayIndex);
        PutInt(s, static_cast<int32_t>(n->FChildren.size()));
        PutInt(s, static_cast<int32_t>(n->FText.size()));
        s.WriteString(n->FText);
        for (const TTreeNode* c : n->FChildren) write(c);
    };
    PutInt(s, static_cast<int32_t>(FRoots.size()));
    for (const TTreeNode* r : FRoots) write(r);
}

// Each node takes at least six 4-byte integers, 24 bytes, so a count above remaining()/24 cannot
// be met; with 100 bytes left at most 4 more nodes can follow. The depth limit bounds the
// recursion.
void TTreeNodes::ReadData(TStream& s) {
    int64_t size = s.Size();
    BeginUpdate();
    try {
        Clear();
        // Every count is checked against the bytes that remain, so a damaged file cannot ask for
        // more nodes or text than it holds.
        auto remaining = [&] { return size - s.Position(); };
        std::function<void(TTreeNode*, int)> read = [&](TTreeNode* parent, int depth) {
            if (depth > 1000) throw EReadError("Tree view node data is nested too deeply");
            int32_t image = GetInt(s), selected = GetInt(s), state = GetInt(s), overlay = GetInt(s);
            int32_t count = GetInt(s), len = GetInt(s);
            if (count < 0 || len < 0 || len > remaining() || count > remaining() / 24)
                throw EReadError("Tree view node data is invalid");
            std::string text(static_cast<size_t>(len), '\0');
            if (len > 0) s.ReadBuffer(text.data(), len);
            TTreeNode* n = parent ? AddChild(parent, text) : Add(nullptr, text);
            n->FImageIndex = image;
            n->FSelectedIndex = selected;
            n->FStateIndex = state;
            n->FOverlayIndex = overlay;
            for (int32_t i = 0; i < count; ++i) read(n, depth + 1);
        };
        int32_t roots = GetInt(s);
        if (roots < 0 || roots > remaining() / 24) throw EReadError("Tree view node data is invalid");
        for (int32_t i = 0; i < roots; ++i) read(nullptr, 0);
    } catch (...) {
        Clear();
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// The last argument, FCount > 0, is false for an empty tree; the node data itself goes through
// ReadData and WriteData.
void TTreeNodes::DefineProperties(TFiler* filer) {
    TPersistent::DefineProperties(filer);
    filer->DefineBinaryProperty(
        "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, FCount > 0);
}

// ---- TTreeEditor
// ---------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TTreeEditor)

TTreeEditor::TTreeEditor(TCustomTreeView* tree) : TCustomEdit(tree), FTree(tree) {
    // The tree view places and sizes the editor itself in BeginEdit, so it has a single flat
    // border, no auto size, and no tab stop.
    FBorderStyle = bsSingle;
    FCtl3D = false;
    FParentCtl3D = false;
    FAutoSize = false;
    FTabStop = false;
}

// Return commits and Escape cancels; the key is zeroed so neither the edit control nor the tree
// acts on it again.
void TTreeEditor::KeyDown(uint16_t& key, TShiftState shift) {
    if (key == VK_RETURN || key == VK_ESCAPE) {
        bool cancel = key == VK_ESCAPE;
        key = 0;
        FTree->EndEditing(cancel);
        return;
    }
    TCustomEdit::KeyDown(key, shift);
}

void TTreeEditor::KeyPress(char& key) {
    // The character produced by the same Return or Escape keystroke is dropped so the edit control
    // never receives it.
    if (key == '\r' || key == 27) {
        key = 0;
        return;
    }
    TCustomEdit::KeyPress(key);
}

void TTreeEditor::DoExit() {
    TCustomEdit::DoExit();
    // Leaving the editor keeps what was typed.
    if (FTree->FEditor == this && FTree->FEditNode) FTree->EndEditing(false);
}

// ---- TCustomTreeView
// -----------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCustomTreeView)
QEL_IMPLEMENT_CLASS(TTreeView, [](auto& c) {
    Publish(c, {"Align", "Anchors"});
    c.Property("AutoExpand", &TCustomTreeView::GetAutoExpand, &TCustomTreeView::SetAutoExpand).Default(false);
    Publish(c, {"BiDiMode"});
    c.Property("BorderStyle", &TCustomTreeView::GetBorderStyle, &TCustomTreeView::SetBorderStyle)
        .Default(bsSingle);
    Publish(c, {"Color", "Ctl3D", "Constraints", "DragKind", "DragCursor", "DragMode", "Enabled", "Font"});
    c.Property("HideSelection", &TCustomTreeView::GetHideSelection, &TCustomTreeView::SetHideSelection)
        .Default(true);
    c.Property("Images", &TCustomTreeView::GetImages, &TCustomTreeView::SetImages);
    c.Property("Indent", &TCustomTreeView::GetIndent, &TCustomTreeView::SetIndent).Default(19);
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
    Publish(c, {"OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                "OnStartDock", "OnStartDrag"});
    // Items is registered with Object, so it streams as a nested object; its nodes travel through
    // TTreeNodes::DefineProperties.
    c.Object("Items", &TCustomTreeView::GetItems, &TCustomTreeView::SetItems);
})

TCustomTreeView::TCustomTreeView(TComponent* owner)
    : TCustomControl(owner), FNodes(std::make_unique<TTreeNodes>(this)) {
    // Paint fills its whole clip box before drawing rows, which matches csOpaque.
    FControlStyle = {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
    DoSetBounds(0, 0, 121, 97);
    FTabStop = true;
    FColor = clWindow;
    FParentColor = false;
}

TCustomTreeView::~TCustomTreeView() {
    // Deletion notices during destruction would reach a half-destroyed control.
    FOnDeletion = nullptr;
    FOnChange = nullptr;
    FOnChanging = nullptr;
    FSelected = nullptr;
    FEditNode = nullptr;
    // The edit timer exists only on a window, so it is killed only when a handle exists.
    if (HandleAllocated()) KillTimer(FHandle, EditTimerId);
}

// Only bsSingle adds a border: a client edge when Ctl3D is set, a plain border otherwise; bsNone
// adds neither.
void TCustomTreeView::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    if (FBorderStyle == bsSingle) {
        if (FCtl3D)
            params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            params.Style |= WS_BORDER;
    }
}

void TCustomTreeView::CreateWnd() {
    TCustomControl::CreateWnd();
    UpdateScrollBar();
}

// Clearing the pointers when an image list is destroyed keeps Paint and ItemHeight from using it.
void TCustomTreeView::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FImages) {
        FImages = nullptr;
        Invalidate();
    }
    if (component == FStateImages) {
        FStateImages = nullptr;
        Invalidate();
    }
}

// ---- properties -------------------------------------------------------------------------------------

void TCustomTreeView::SetImages(TCustomImageList* v) {
    if (v == FImages) return;
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = v;
    if (v) v->FreeNotification(this);
    FFontHeight = 0;
    StructureChanged();
}

// State images shift the text right, so the content width and scroll bars are recomputed.
void TCustomTreeView::SetStateImages(TCustomImageList* v) {
    if (v == FStateImages) return;
    if (FStateImages) FStateImages->RemoveFreeNotification(this);
    FStateImages = v;
    if (v) v->FreeNotification(this);
    StructureChanged();
}

// Negative indents become 0, so LevelOffset never moves a node left of the margin.
void TCustomTreeView::SetIndent(int v) {
    v = std::max(v, 0);
    if (v == FIndent) return;
    FIndent = v;
    StructureChanged();
}

// These flags change LevelOffset and thus every row's position and the content width, so
// StructureChanged runs even when the value is unchanged.
void TCustomTreeView::SetShowButtons(bool v) {
    FShowButtons = v;
    StructureChanged();
}

void TCustomTreeView::SetShowLines(bool v) {
    FShowLines = v;
    StructureChanged();
}

void TCustomTreeView::SetShowRoot(bool v) {
    FShowRoot = v;
    StructureChanged();
}

// Only the selection colours depend on this, so a repaint is enough.
void TCustomTreeView::SetHideSelection(bool v) {
    FHideSelection = v;
    Invalidate();
}

// Values above bsSingle are treated as bsSingle; the border style bits are chosen in CreateParams,
// so the window has to be recreated.
void TCustomTreeView::SetBorderStyle(TBorderStyle v) {
    if (v > bsSingle) v = bsSingle;
    if (v == FBorderStyle) return;
    FBorderStyle = v;
    RecreateWnd();
}

// Cached in FFontHeight, where 0 or less means recompute. The height is the font's text height
// plus 3, but at least the image height plus 1; e.g. a text height of 13 with 16-pixel images
// gives max(16, 17) = 17.
int TCustomTreeView::ItemHeight() {
    if (FFontHeight <= 0) {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, FFont->GetHandle());
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        int h = static_cast<int>(tm.tmHeight) + 3;
        if (FImages) h = std::max(h, FImages->GetHeight() + 1);
        FFontHeight = std::max(h, 1);
    }
    return FFontHeight;
}

// Includes a 3-pixel gap after the image; 0 when there is no image list.
int TCustomTreeView::ImageWidth() const {
    return FImages ? FImages->GetWidth() + 3 : 0;
}

// Counts only whole rows and never less than 1, so page sizes and scroll ranges stay positive;
// e.g. a 100-pixel client with 17-pixel rows gives 5.
int TCustomTreeView::VisibleRows() {
    return std::max(GetClientRect().Height() / ItemHeight(), 1);
}

// ---- rows ------------------------------------------------------------------------------------------------

const std::vector<TTreeNode*>& TCustomTreeView::Rows() {
    // The flat list of on-screen rows in top-to-bottom order, rebuilt only after StructureChanged
    // clears FRowsValid. An explicit stack avoids recursion, and children are pushed in reverse so
    // the first child is popped first. Each node's FRow is set for RowOf.
    if (FRowsValid) return FRows;
    FRows.clear();
    FRows.reserve(static_cast<size_t>(FNodes->Count()));
    std::vector<TTreeNode*> stack(FNodes->FRoots.rbegin(), FNodes->FRoots.rend());
    while (!stack.empty()) {
        TTreeNode* n = stack.back();
        stack.pop_back();
        n->FRow = static_cast<int>(FRows.size());
        FRows.push_back(n);
        if (n->FExpanded)
            for (auto it = n->FChildren.rbegin(); it != n->FChildren.rend(); ++it) stack.push_back(*it);
    }
    FRowsValid = true;
    return FRows;
}

// May rebuild the row list, so it is not free after a structural change.
int TCustomTreeView::RowCount() {
    return static_cast<int>(Rows().size());
}

int TCustomTreeView::RowOf(const TTreeNode* node) {
    if (!node || !node->IsVisible()) return -1;
    const auto& rows = Rows();
    // Each node remembers its row from the last rebuild of the list.
    int r = node->FRow;
    // The comparison guards against an FRow left from an older list; any mismatch gives -1.
    return r >= 0 && r < static_cast<int>(rows.size()) && rows[static_cast<size_t>(r)] == node ? r : -1;
}

// FTopIndex is clamped so that losing rows does not leave empty space below the last one; e.g.
// with 10 visible rows and top 25, collapsing to 12 rows moves the top to 2.
void TCustomTreeView::StructureChanged() {
    FRowsValid = false;
    FContentWidth = -1;
    if (FNodes->UpdateCount() > 0) return;
    int maxTop = std::max(RowCount() - VisibleRows(), 0);
    if (FTopIndex > maxTop) FTopIndex = maxTop;
    UpdateScrollBar();
    Invalidate();
}

// Repaints only the node's row. Hidden nodes give -1, which is below FTopIndex, so they are
// skipped, and the partly visible row just past the last whole row is still repainted.
void TCustomTreeView::NodeChanged(TTreeNode* node) {
    if (FNodes->UpdateCount() > 0 || !HandleAllocated()) return;
    int row = RowOf(node);
    if (row < FTopIndex || row > FTopIndex + VisibleRows()) return;
    TRect r{0, (row - FTopIndex) * ItemHeight(), GetClientRect().Width(),
            (row - FTopIndex + 1) * ItemHeight()};
    InvalidateRect(FHandle, &r, false);
}

void TCustomTreeView::UpdateScrollBar() {
    if (FNodes->UpdateCount() > 0) return;
    // Twice: each bar takes room from the other's direction.
    int width = ContentWidth();
    for (int round = 0; round < 2; ++round) {
        TScrollBarInfo v = GetScrollBarInfo(SB_VERT);
        int rows = RowCount(), page = VisibleRows();
        v.Visible = rows > page;
        v.Max = std::max(rows - 1, 0);
        v.Page = page;
        v.Pos = FTopIndex;
        SetScrollBarInfo(SB_VERT, v);
        TScrollBarInfo h = GetScrollBarInfo(SB_HORZ);
        int client = GetClientRect().Width();
        h.Visible = width > client;
        // FScrollX is clamped to the current content, so a narrower tree pulls the view back left.
        FScrollX = std::clamp(FScrollX, 0, std::max(width - client, 0));
        h.Max = std::max(width - 1, 0);
        h.Page = std::max(client, 0);
        h.Pos = FScrollX;
        SetScrollBarInfo(SB_HORZ, h);
    }
}

// A negative FTextWidth means unknown. When measureDC is passed, the caller has already selected
// the font into it; otherwise a screen DC is borrowed with the font selected and released
// afterwards.
int TCustomTreeView::TextWidth(TTreeNode* node, HDC measureDC) {
    if (node->FTextWidth >= 0) return node->FTextWidth;
    HDC dc = measureDC ? measureDC : GetDC(nullptr);
    HGDIOBJ old = measureDC ? nullptr : SelectObject(dc, FFont->GetHandle());
    node->FTextWidth = GetTextExtent(dc, node->FText).cx;
    if (!measureDC) {
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
    }
    return node->FTextWidth;
}

// Walks every node, collapsed or not, because a font change changes every width.
void TCustomTreeView::ForgetTextWidths() {
    for (TTreeNode* n = FNodes->GetFirstNode(); n; n = n->GetNext()) n->FTextWidth = -1;
    FContentWidth = -1;
}

int TCustomTreeView::ContentWidth() {
    if (FContentWidth >= 0) return FContentWidth;
    // The widest row; texts are measured once each (again only when they or the font change).
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FFont->GetHandle());
    int width = 0;
    for (TTreeNode* n : Rows()) {
        // Worked example: a level-2 node with indent 19 and root lines gives 3 * 19 + 2 = 59,
        // images 16 wide add 19 for 78, and text 40 wide ends at 78 + 40 + 4 = 122.
        int x = LevelOffset(n) + ImageWidth();
        if (FStateImages && n->FStateIndex >= 0) x += FStateImages->GetWidth();
        width = std::max(width, x + TextWidth(n, dc) + 4);
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    FContentWidth = width;
    return width;
}

// Keeps the cached content width without measuring every row: it grows when the new text reaches
// further, and it is dropped for a full recount when the old text was unknown or may have been the
// widest. E.g. with a cache of 200, x 60, old width 80 (right edge 144) and new width 50, nothing
// changes and the scroll bars are left alone.
void TCustomTreeView::TextChanged(TTreeNode* node, int oldWidth) {
    if (FContentWidth < 0 || RowOf(node) < 0) return;
    int x = LevelOffset(node) + ImageWidth();
    if (FStateImages && node->FStateIndex >= 0) x += FStateImages->GetWidth();
    int right = x + TextWidth(node) + 4;
    if (right > FContentWidth)
        FContentWidth = right;
    else if (oldWidth < 0 || x + oldWidth + 4 >= FContentWidth)
        FContentWidth = -1;
    else
        return;
    UpdateScrollBar();
}

// Any edit is committed first because the editor was placed for the old scroll position.
void TCustomTreeView::SetScrollX(int v) {
    v = std::clamp(v, 0, std::max(ContentWidth() - GetClientRect().Width(), 0));
    if (v == FScrollX) return;
    if (FEditNode) EndEditing(false);
    FScrollX = v;
    UpdateScrollBar();
    Invalidate();
}

// The top row is clamped so the last page stays full; an open edit is committed first because the
// editor's position depends on the top row.
void TCustomTreeView::SetTopIndex(int v) {
    v = std::clamp(v, 0, std::max(RowCount() - VisibleRows(), 0));
    if (v == FTopIndex) return;
    if (FEditNode) EndEditing(false);
    FTopIndex = v;
    UpdateScrollBar();
    Invalidate();
}

// Null when the tree has no visible rows.
TTreeNode* TCustomTreeView::GetTopItem() {
    const auto& rows = Rows();
    return FTopIndex < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(FTopIndex)] : nullptr;
}

// Ancestors are expanded first; near the end of the list the clamp in SetTopIndex can leave the
// node below the top.
void TCustomTreeView::SetTopItem(TTreeNode* node) {
    if (!node) return;
    node->MakeVisible();
    int row = RowOf(node);
    if (row >= 0) SetTopIndex(row);
}

// Scrolls as little as possible: a row above the view becomes the top, a row below becomes the
// bottom. E.g. with 10 visible rows, top 0 and row 15, the top becomes 6.
void TCustomTreeView::MakeRowVisible(int row) {
    if (row < 0) return;
    if (row < FTopIndex)
        SetTopIndex(row);
    else if (row >= FTopIndex + VisibleRows())
        SetTopIndex(row - VisibleRows() + 1);
}

// Only y is used, so any point across a row hits its node, including the indent and the space past
// the text.
TTreeNode* TCustomTreeView::GetNodeAt(int x, int y) {
    (void)x;
    if (y < 0 || y >= GetClientRect().Height()) return nullptr;
    int row = FTopIndex + y / ItemHeight();
    const auto& rows = Rows();
    return row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)] : nullptr;
}

// The same clamp as in StructureChanged, since a taller client shows more rows and may lower the
// largest allowed top.
void TCustomTreeView::Resize() {
    TCustomControl::Resize();
    int maxTop = std::max(RowCount() - VisibleRows(), 0);
    if (FTopIndex > maxTop) FTopIndex = maxTop;
    UpdateScrollBar();
    Invalidate();
}

// ---- selection, expansion, deletion -------------------------------------------------------------------

bool TCustomTreeView::CanChange(TTreeNode* node) {
    // A handler may set allow to false to veto the new selection.
    bool allow = true;
    FOnChanging(this, node, allow);
    return allow;
}

void TCustomTreeView::Change(TTreeNode* node) {
    FOnChange(this, node);
}

void TCustomTreeView::SetSelected(TTreeNode* node) {
    if (node == FSelected) return;
    // Nodes of another tree are ignored without any event.
    if (node && node->FOwner != FNodes.get()) return;
    // Selecting in code goes through OnChanging and OnChange as the user's selection does.
    SelectByUser(node);
}

// Returns false only when OnChanging vetoes. The order matters: an open edit is committed before
// the selection moves, hidden ancestors are expanded before the row is scrolled into view, and
// OnChange comes last, after any auto-expand. A null node clears the selection.
bool TCustomTreeView::SelectByUser(TTreeNode* node) {
    if (node == FSelected) return true;
    if (!CanChange(node)) return false;
    if (FEditNode) EndEditing(false);
    TTreeNode* old = FSelected;
    FSelected = node;
    if (node && !node->IsVisible()) node->MakeVisible();
    if (old) NodeChanged(old);
    if (node) {
        NodeChanged(node);
        MakeRowVisible(RowOf(node));
    }
    if (FAutoExpand && node && !node->FExpanded) node->Expand(false);
    Change(node);
    return true;
}

bool TCustomTreeView::CanExpand(TTreeNode* node) {
    bool allow = true;
    FOnExpanding(this, node, allow);
    return allow;
}

void TCustomTreeView::Expand(TTreeNode* node) {
    FOnExpanded(this, node);
}

bool TCustomTreeView::CanCollapse(TTreeNode* node) {
    bool allow = true;
    FOnCollapsing(this, node, allow);
    return allow;
}

void TCustomTreeView::Collapse(TTreeNode* node) {
    FOnCollapsed(this, node);
}

// Returns whether the expanded state changed. StructureChanged runs before OnExpanded and
// OnCollapsed so their handlers see the new rows.
bool TCustomTreeView::DoExpand(TTreeNode* node, bool expand) {
    if (!node || node->FExpanded == expand) return false;
    if (expand) {
        if (!CanExpand(node)) return false;
        // OnExpanding may add the children of a node that only said it had some.
        if (node->FChildren.empty()) {
            node->FHasChildren = false;
            NodeChanged(node);
            return false;
        }
        node->FExpanded = true;
        StructureChanged();
        Expand(node);
        return true;
    }
    if (!CanCollapse(node)) return false;
    node->FExpanded = false;
    // The selection cannot stay inside a collapsed branch: it moves up to the node.
    if (FSelected && FSelected->HasAsParent(node)) SelectByUser(node);
    if (FEditNode && FEditNode->HasAsParent(node)) EndEditing(false);
    StructureChanged();
    Collapse(node);
    return true;
}

// Expanding in a batch rebuilds the rows once; each node still gets its own OnExpanding and
// OnExpanded.
void TCustomTreeView::FullExpand() {
    FNodes->BeginUpdate();
    for (TTreeNode* r : FNodes->FRoots) r->Expand(true);
    FNodes->EndUpdate();
}

void TCustomTreeView::FullCollapse() {
    FNodes->BeginUpdate();
    for (TTreeNode* r : FNodes->FRoots) r->Collapse(true);
    FNodes->EndUpdate();
}

// Called for every deleted node, children before their parent.
void TCustomTreeView::Delete(TTreeNode* node) {
    FOnDeletion(this, node);
}

void TCustomTreeView::NodeDeleting(TTreeNode* node) {
    // An edit of a node being deleted is cancelled rather than committed.
    if (node == FEditNode) EndEditing(true);
    if (node == FSelected) {
        // The selection moves to the next sibling, else the previous one, else the parent.
        TTreeNode* next = node->GetNextSibling();
        if (!next) next = node->GetPrevSibling();
        if (!next) next = node->FParent;
        // FSelected is set directly, not through SelectByUser, so OnChanging cannot veto this
        // move. E.g. deleting P with children [X,Y] and Y selected: Y goes first and the selection
        // moves to X, then X goes and, because P is already marked deleting, the selection becomes
        // null.
        FSelected = nullptr;
        if (next && !next->FDeleting) {
            FSelected = next;
            Change(next);
        } else
            Change(nullptr);
    }
    Delete(node);
}

// ---- images -------------------------------------------------------------------------------------------

void TCustomTreeView::GetImageIndex(TTreeNode* node) {
    FOnGetImageIndex(this, node);
}

void TCustomTreeView::GetSelectedIndex(TTreeNode* node) {
    FOnGetSelectedIndex(this, node);
}

// ---- geometry and painting ------------------------------------------------------------------------------

int TCustomTreeView::LevelOffset(const TTreeNode* node) const {
    int level = node->Level() + ((FShowRoot && (FShowLines || FShowButtons)) ? 1 : 0);
    return level * FIndent + 2;
}

// A 9-by-9 square centred on the node's line column, half an indent left of its content; with
// LevelOffset 40 and indent 19 the centre x is 40 - 9 - 1 = 30, so the square spans 26 to 35.
TRect TCustomTreeView::ButtonRectOf(const TTreeNode* node, int rowTop) {
    int cx = LevelOffset(node) - FIndent / 2 - 1;
    int cy = rowTop + ItemHeight() / 2;
    return {cx - 4, cy - 4, cx + 5, cy + 5};
}

// The rect is 4 pixels wider than the text because DrawRow writes the text 2 pixels in from its
// left.
TRect TCustomTreeView::TextRectOf(TTreeNode* node, int rowTop) {
    int x = LevelOffset(node) + ImageWidth();
    if (FStateImages && node->FStateIndex >= 0) x += FStateImages->GetWidth();
    int w = TextWidth(node);
    return {x, rowTop, x + w + 4, rowTop + ItemHeight()};
}

// Decides whether this node's vertical line stops at its centre or continues to the next sibling.
bool TCustomTreeView::IsLastSibling(const TTreeNode* node) const {
    const auto& sib = node->FParent ? node->FParent->FChildren : FNodes->FRoots;
    return !sib.empty() && sib.back() == node;
}

namespace {
// Pixels are set only where x + y is even, so horizontal and vertical dotted lines share one
// checkerboard and meet cleanly.
void DottedH(HDC dc, int x1, int x2, int y, COLORREF c) {
    for (int x = x1; x < x2; ++x)
        if (((x + y) & 1) == 0) SetPixelV(dc, x, y, c);
}
void DottedV(HDC dc, int x, int y1, int y2, COLORREF c) {
    for (int y = y1; y < y2; ++y)
        if (((x + y) & 1) == 0) SetPixelV(dc, x, y, c);
}
} // namespace

// Draws in row coordinates: Paint shifts the viewport for horizontal scrolling, so nothing here
// subtracts FScrollX.
void TCustomTreeView::DrawRow(TCanvas* cv, TTreeNode* node, int top, int width) {
    HDC dc = cv->GetHandle();
    int h = ItemHeight();
    int cy = top + h / 2;
    COLORREF lineColor = ColorToColorRef(clGrayText);
    bool rootLines = FShowRoot && (FShowLines || FShowButtons);
    if (FShowLines) {
        // The connector of this node, then the vertical lines of its ancestors that have later siblings.
        int level = node->Level();
        if (level > 0 || rootLines) {
            int cx = LevelOffset(node) - FIndent / 2 - 1;
            DottedH(dc, cx, LevelOffset(node) - 2, cy, lineColor);
            // The very first root has nothing above it, so its vertical line starts at the row
            // centre.
            bool first = node->FParent == nullptr && node == FNodes->FRoots.front();
            // A last sibling's line ends at the centre, including the centre pixel; other siblings
            // carry it to the bottom of the row.
            DottedV(dc, cx, first ? cy : top, !IsLastSibling(node) ? top + h : cy + 1, lineColor);
        }
        for (TTreeNode* a = node->FParent; a; a = a->FParent) {
            if (IsLastSibling(a)) continue;
            // Lines of root ancestors are drawn only when roots show lines or buttons, matching
            // the connector test above.
            if (!a->FParent && !rootLines) continue;
            int ax = LevelOffset(a) - FIndent / 2 - 1;
            DottedV(dc, ax, top, top + h, lineColor);
        }
    }
    // Root buttons appear only with ShowRoot. The minus bar is always drawn, and the vertical bar
    // that turns it into a plus only when the node is collapsed; mx and my are the centre of the
    // 9-pixel square.
    if (FShowButtons && node->GetHasChildren() && (node->FParent || FShowRoot)) {
        TRect b = ButtonRectOf(node, top);
        FillSolidRect(dc, b, ColorToColorRef(FColor));
        HBRUSH fb = CreateSolidBrush(ColorToColorRef(clGrayText));
        FrameRect(dc, &b, fb);
        DeleteObject(fb);
        int mx = b.Left + 4, my = b.Top + 4;
        COLORREF ink = ColorToColorRef(clWindowText);
        for (int x = mx - 2; x <= mx + 2; ++x) SetPixelV(dc, x, my, ink);
        if (!node->FExpanded)
            for (int y = my - 2; y <= my + 2; ++y) SetPixelV(dc, mx, y, ink);
    }
    int x = LevelOffset(node);
    if (FStateImages && node->FStateIndex >= 0) {
        FStateImages->Draw(cv, x, top + (h - FStateImages->GetHeight()) / 2, node->FStateIndex);
        x += FStateImages->GetWidth();
    }
    bool selected = node == FSelected;
    if (FImages) {
        // The image callbacks run on every paint of the row; the selected node also gets
        // OnGetSelectedIndex, and the overlay is drawn only over a valid base index.
        GetImageIndex(node);
        if (selected) GetSelectedIndex(node);
        int index = selected ? node->FSelectedIndex : node->FImageIndex;
        if (index >= 0 && index < FImages->Count())
            FImages->Draw(cv, x, top + (h - FImages->GetHeight()) / 2, index);
        if (node->FOverlayIndex >= 0 && index >= 0)
            FImages->DrawOverlay(cv, x, top + (h - FImages->GetHeight()) / 2, index, node->FOverlayIndex);
    }
    TRect tr = TextRectOf(node, top);
    (void)width;
    // An open edit counts as focus for the colours even though the editor, not the view, has the
    // keyboard.
    bool focused = Focused() || FEditNode;
    // The edited node is not highlighted because the editor covers its text.
    bool showSel = selected && (focused || !FHideSelection) && node != FEditNode;
    cv->GetFont()->Assign(FFont.get());
    if (showSel) {
        cv->GetBrush()->SetColor(focused ? clHighlight : clBtnFace);
        cv->GetFont()->SetColor(focused ? clHighlightText : clWindowText);
        cv->FillRect(tr);
    }
    if (!IsEnabledChain()) cv->GetFont()->SetColor(clGrayText);
    cv->GetBrush()->SetStyle(bsClear);
    // Without images ItemHeight minus 3 is the font height, so the text is centred; e.g. an item
    // height of 17 gives top + 1. With images the row can be taller than the font, so the text
    // height is measured instead.
    int ty = top + (h - (ItemHeight() - 3 > 0 ? ItemHeight() - 3 : h)) / 2;
    if (FImages) ty = top + (h - GetTextExtent(dc, "Wg").cy) / 2;
    cv->TextOut(tr.Left + 2, ty, node->FText);
    cv->GetBrush()->SetStyle(bsSolid);
    if (selected && Focused() && node != FEditNode) cv->DrawFocusRect(tr);
}

void TCustomTreeView::Paint() {
    TCanvas* cv = Canvas();
    HDC dc = cv->GetHandle();
    TRect client = GetClientRect();
    TRect clip;
    if (GetClipBox(dc, &clip) == NULLREGION) return;
    FillSolidRect(dc, clip, ColorToColorRef(FColor));
    const auto& rows = Rows();
    int h = ItemHeight();
    // Only the rows that meet the area to paint: the cost does not grow with the number of nodes.
    int first = FTopIndex + std::max(clip.Top, 0) / h;
    int last = FTopIndex + std::min(clip.Bottom, client.Bottom) / h;
    // Rows are drawn in their own coordinates, moved left by the horizontal scroll position.
    TPoint origin{};
    if (FScrollX) OffsetViewportOrgEx(dc, -FScrollX, 0, &origin);
    for (int r = first; r <= last && r < static_cast<int>(rows.size()); ++r)
        DrawRow(cv, rows[static_cast<size_t>(r)], (r - FTopIndex) * h, client.Width());
    // The viewport origin is restored so later drawing on the canvas is not shifted.
    if (FScrollX) SetViewportOrgEx(dc, origin.X, origin.Y, nullptr);
}

// ---- editing ------------------------------------------------------------------------------------------

bool TCustomTreeView::CanEdit(TTreeNode* node) {
    // ReadOnly refuses before OnEditing runs, so the handler is not asked at all.
    bool allow = !FReadOnly;
    if (allow) FOnEditing(this, node, allow);
    return allow;
}

void TCustomTreeView::Edit(TTreeNode* node, std::string& text) {
    // OnEdited receives the text by reference and may change it before it becomes the node's text.
    FOnEdited(this, node, text);
}

bool TCustomTreeView::IsEditing() const {
    return FEditNode != nullptr;
}

// Any other edit is committed first. The editor is created once as a child of the view and reused.
// Its width is the text width plus 24, at least 60, but capped at the space left to the right edge
// (never below 20); e.g. a text rect from 100 to 150 in a client 160 wide gives min(74, 60) = 60.
bool TCustomTreeView::BeginEdit(TTreeNode* node) {
    if (!node || node->FOwner != FNodes.get() || !HandleAllocated()) return false;
    if (FEditNode) EndEditing(false);
    if (!CanEdit(node)) return false;
    node->MakeVisible();
    int row = RowOf(node);
    if (row < 0) return false;
    if (!FEditor) {
        FEditor = new TTreeEditor(this);
        FEditor->SetParent(this);
    }
    FEditNode = node;
    TRect tr = OffsetRect(TextRectOf(node, (row - FTopIndex) * ItemHeight()), -FScrollX, 0);
    int width = std::max(tr.Width() + 24, 60);
    width = std::min(width, std::max(GetClientRect().Right - tr.Left, 20));
    FEditor->SetFont(FFont.get());
    FEditor->SetBounds(tr.Left, tr.Top, width, tr.Height());
    FEditor->SetText(node->FText);
    FEditor->SetVisible(true);
    FEditor->SetFocus();
    FEditor->SelectAll();
    // Repaints the row so the node's highlight disappears under the editor.
    NodeChanged(node);
    return true;
}

void TCustomTreeView::EndEditing(bool cancel) {
    TTreeNode* node = FEditNode;
    if (!node || !FEditor) return;
    // FEditNode is cleared first so any call back in, such as the editor's DoExit when it is
    // hidden, returns at once.
    FEditNode = nullptr;
    std::string text = FEditor->GetText();
    bool hadFocus = FEditor->Focused();
    FEditor->SetVisible(false);
    // Focus returns to the view only if the editor had it, so focus the user moved elsewhere is
    // not taken back.
    if (hadFocus && CanFocus()) SetFocus();
    // A cancel skips both OnEdited and the text change; the row is repainted either way.
    if (!cancel) {
        Edit(node, text);
        node->SetText(text);
    }
    NodeChanged(node);
}

// ---- input ---------------------------------------------------------------------------------------------

void TCustomTreeView::DoEnter() {
    // The selection colour depends on focus, so the selected row is repainted on entry and exit.
    if (FSelected) NodeChanged(FSelected);
    TCustomControl::DoEnter();
}

void TCustomTreeView::DoExit() {
    if (FSelected) NodeChanged(FSelected);
    // Leaving the view drops an edit waiting on the click timer.
    FEditPending = false;
    TCustomControl::DoExit();
}

// The base class runs first so an OnKeyDown handler can consume a key by zeroing it. With no
// selection the movement keys start at row 0; movements are clamped to the list, and a page is one
// row short of the view so one row stays in sight.
void TCustomTreeView::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    if (key == 0) return;
    const auto& rows = Rows();
    int n = static_cast<int>(rows.size());
    if (n == 0) return;
    int cur = FSelected ? RowOf(FSelected) : -1;
    auto go = [&](int row) {
        row = std::clamp(row, 0, n - 1);
        SelectByUser(Rows()[static_cast<size_t>(row)]);
    };
    int page = std::max(VisibleRows() - 1, 1);
    switch (key) {
    case VK_UP: go(cur < 0 ? 0 : cur - 1); break;
    case VK_DOWN: go(cur < 0 ? 0 : cur + 1); break;
    case VK_PRIOR: go(cur < 0 ? 0 : cur - page); break;
    case VK_NEXT: go(cur < 0 ? 0 : cur + page); break;
    case VK_HOME: go(0); break;
    case VK_END: go(n - 1); break;
    case VK_RIGHT:
        if (!FSelected) {
            go(0);
            break;
        }
        // Right expands a collapsed node with children; on an expanded one it steps to the first
        // child.
        if (FSelected->GetHasChildren() && !FSelected->FExpanded)
            FSelected->Expand(false);
        else if (FSelected->FExpanded && !FSelected->FChildren.empty())
            SelectByUser(FSelected->FChildren.front());
        break;
    case VK_LEFT:
        if (!FSelected) {
            go(0);
            break;
        }
        // Left collapses an expanded node; otherwise it steps to the parent.
        if (FSelected->FExpanded)
            FSelected->Collapse(false);
        else if (FSelected->FParent)
            SelectByUser(FSelected->FParent);
        break;
    case VK_ADD:
        if (FSelected) FSelected->Expand(false);
        break;
    case VK_SUBTRACT:
        if (FSelected) FSelected->Collapse(false);
        break;
    case VK_MULTIPLY:
        if (FSelected) {
            FNodes->BeginUpdate();
            FSelected->Expand(true);
            FNodes->EndUpdate();
        }
        break;
    case VK_F2:
        if (FSelected) BeginEdit(FSelected);
        break;
    // Unhandled keys are left unchanged for others; handled keys end any incremental search and
    // are consumed.
    default: return;
    }
    FSearch.clear();
    key = 0;
}

// Characters up to space, DEL, and '+', '-' and '*' are left alone because KeyDown uses them.
// Typing the same single letter again steps on to the next row that starts with it, while a longer
// search starts at the current row so the selection stays while it still matches. E.g. with Apple,
// Avocado and Banana and Avocado selected, typing 'a' again wraps to Apple, while typing 'v' after
// 'a' searches for "av" and keeps Avocado.
void TCustomTreeView::KeyPress(char& key) {
    TCustomControl::KeyPress(key);
    if (key == 0 || static_cast<unsigned char>(key) <= 32 || key == 127 || key == '+' || key == '-' ||
        key == '*')
        return;
    uint32_t now = GetTickCount();
    // Unsigned subtraction keeps the interval right across a wrap of the tick count.
    if (now - FLastKeyTime > SearchTimeout) FSearch.clear();
    FLastKeyTime = now;
    const auto& rows = Rows();
    int n = static_cast<int>(rows.size());
    if (n == 0) return;
    int cur = FSelected ? RowOf(FSelected) : -1;
    bool repeat = FSearch.size() == 1 && StartsWithNoCase(std::string(1, key), FSearch);
    if (!repeat) FSearch.push_back(key);
    int start = (repeat || FSearch.size() == 1) ? cur + 1 : std::max(cur, 0);
    for (int k = 0; k < n; ++k) {
        // The double modulo wraps start values of n or more, and from cur + 1 when nothing is
        // selected the search begins at row 0.
        int i = ((start + k) % n + n) % n;
        if (StartsWithNoCase(rows[static_cast<size_t>(i)]->FText, FSearch)) {
            SelectByUser(rows[static_cast<size_t>(i)]);
            break;
        }
    }
    key = 0;
}

void TCustomTreeView::MouseDown(TMouseButton button, TShiftState shift, int clientX, int y) {
    if (CanFocus() && !Focused()) SetFocus();
    TTreeNode* node = GetNodeAt(clientX, y);
    // The button and text rects are computed before horizontal scrolling, so the click is moved
    // into the same coordinates.
    int x = clientX + FScrollX; // in row coordinates
    if (node) {
        int top = (RowOf(node) - FTopIndex) * ItemHeight();
        bool onButton = FShowButtons && node->GetHasChildren() && ButtonRectOf(node, top).Contains({x, y});
        // A click on the button toggles the node without changing the selection.
        if (button == mbLeft && onButton) {
            node->SetExpanded(!node->FExpanded);
        } else if (button == mbLeft && shift.Contains(ssDouble)) {
            // A double click toggles the node and never starts editing.
            if (HandleAllocated()) KillTimer(FHandle, EditTimerId);
            FEditPending = false;
            // Only a double click right of the node's indent toggles it, and only when it has or
            // claims children.
            if (x >= LevelOffset(node) && node->GetHasChildren()) node->SetExpanded(!node->FExpanded);
        } else if (button == mbLeft && x >= LevelOffset(node)) {
            bool wasSelected = node == FSelected;
            SelectByUser(node);
            // A click on the text of a node that was already selected starts editing after the
            // double-click time, so a double click can still cancel it in the branch above.
            if (wasSelected && TextRectOf(node, top).Contains({x, y}) && !FReadOnly && HandleAllocated()) {
                FEditPending = true;
                SetTimer(FHandle, EditTimerId, GetDoubleClickTime(), nullptr);
            }
        } else if (button == mbRight && FRightClickSelect) {
            SelectByUser(node);
        }
    }
    TCustomControl::MouseDown(button, shift, clientX, y);
}

// WM_GETDLGCODE asks for arrows and characters so a dialog does not take them for navigation.
void TCustomTreeView::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case WM_TIMER:
        if (m.WParam == EditTimerId) {
            // The timer is killed on its first tick, so it fires at most once per click.
            KillTimer(FHandle, EditTimerId);
            if (FEditPending && FSelected) {
                FEditPending = false;
                BeginEdit(FSelected);
            }
            return;
        }
        break;
    case WM_VSCROLL: {
        int page = std::max(VisibleRows() - 1, 1);
        int top = FTopIndex;
        switch (m.WParamLo()) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= page; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = m.WParamHi(); break;
        case SB_TOP: top = 0; break;
        // RowCount is past the last allowed top; SetTopIndex clamps it to the last full page.
        case SB_BOTTOM: top = RowCount(); break;
        default: return;
        }
        SetTopIndex(top);
        return;
    }
    case WM_HSCROLL: {
        int page = std::max(GetClientRect().Width(), 1);
        int x = FScrollX;
        switch (m.WParamLo()) {
        // Lines scroll by 8 pixels and pages by the client width; SetScrollX clamps the result.
        case SB_LINEUP: x -= 8; break;
        case SB_LINEDOWN: x += 8; break;
        case SB_PAGEUP: x -= page; break;
        case SB_PAGEDOWN: x += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: x = m.WParamHi(); break;
        case SB_TOP: x = 0; break;
        case SB_BOTTOM: x = ContentWidth(); break;
        default: return;
        }
        SetScrollX(x);
        return;
    }
    case WM_MOUSEWHEEL: {
        // Each 120 units of wheel delta scroll three rows, and integer division drops smaller
        // steps; e.g. -240 moves down 6 rows and 60 moves nothing.
        int delta = static_cast<int16_t>(m.WParamHi());
        SetTopIndex(FTopIndex - delta / 120 * 3);
        m.Result = 1;
        return;
    }
    case CM_FONTCHANGED:
        TCustomControl::Dispatch(m);
        // Row height and every cached text width depend on the font, so both are dropped before
        // the rows are rebuilt.
        FFontHeight = 0;
        ForgetTextWidths();
        StructureChanged();
        return;
    case CM_CTL3DCHANGED:
        TCustomControl::Dispatch(m);
        // CreateParams picks a client edge or a plain border from Ctl3D, so only a bordered view
        // needs a new window.
        if (FBorderStyle == bsSingle) RecreateWnd();
        return;
    case CM_ENABLEDCHANGED:
        TCustomControl::Dispatch(m);
        // Disabled views draw text in gray, so all rows are repainted.
        Invalidate();
        return;
    default: break;
    }
    TCustomControl::Dispatch(m);
}

} // namespace qel
