#pragma once
// Tree views: a hierarchy of nodes with text, data and images, expanded and collapsed by mouse and
// keyboard, drawn with lines and buttons, one selected node, and in-place editing of the labels.
//
//   auto* tree = new TTreeView(form);
//   tree->SetParent(form);
//   TTreeNode* root = tree->GetItems()->Add(nullptr, "Customers");
//   TTreeNode* child = tree->GetItems()->AddChildObject(root, "Orders", ordersData);
//   root->Expand(false);
//   tree->SetOnChange([&](TObject*, TTreeNode* node) { show(node->GetData()); });
//
// The rows on screen come from a flat list of the expanded nodes that is rebuilt only when the shape of
// the tree changes, so scrolling, painting and moving the selection cost the same for any tree size.
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/stdctrls.h"
#include "platform/graphics/imagelist.h"

namespace qel {

class TTreeNodes;
class TCustomTreeView;

class TTreeNode : public TPersistent {
    QEL_CLASS(TTreeNode, TPersistent)
    explicit TTreeNode(TTreeNodes* owner = nullptr);
    ~TTreeNode() override;

    std::string GetText() const { return FText; }
    void SetText(const std::string& v);
    void* GetData() const { return FData; }
    void SetData(void* v) { FData = v; }
    int GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v);
    int GetSelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(int v);
    int GetStateIndex() const { return FStateIndex; }
    void SetStateIndex(int v);
    int GetOverlayIndex() const { return FOverlayIndex; }
    void SetOverlayIndex(int v);
    // True when the node has children or was told it has (children added when it expands).
    bool GetHasChildren() const { return FHasChildren || !FChildren.empty(); }
    void SetHasChildren(bool v);
    bool GetExpanded() const { return FExpanded; }
    void SetExpanded(bool v);
    bool GetSelected() const;
    void SetSelected(bool v);
    bool GetFocused() const { return GetSelected(); }

    TTreeNode* GetParent() const { return FParent; }
    int Count() const { return static_cast<int>(FChildren.size()); }
    TTreeNode* Item(int index) const;
    int Level() const;
    // The position among the siblings.
    int Index() const;
    // The position in the whole tree, depth first.
    int AbsoluteIndex() const;
    TTreeNode* GetFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front(); }
    TTreeNode* GetLastChild() const { return FChildren.empty() ? nullptr : FChildren.back(); }
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;
    // The next and previous node depth first, expanded or not.
    TTreeNode* GetNext() const;
    TTreeNode* GetPrev() const;
    // The next and previous node on screen (through expanded nodes only).
    TTreeNode* GetNextVisible() const;
    TTreeNode* GetPrevVisible() const;
    bool IsVisible() const; // all ancestors expanded
    bool HasAsParent(const TTreeNode* node) const;
    void Expand(bool recurse);
    void Collapse(bool recurse);
    void MakeVisible();
    void Delete();
    void DeleteChildren();
    bool EditText();
    void EndEdit(bool cancel);
    // The row rectangle, or only the text's when `textOnly`.
    TRect DisplayRect(bool textOnly) const;
    TTreeNodes* Owner() const { return FOwner; }
    TCustomTreeView* TreeView() const;
    void Assign(TPersistent* source) override;

private:
    friend class TTreeNodes;
    friend class TCustomTreeView;
    TTreeNodes* FOwner;
    TTreeNode* FParent = nullptr;
    std::vector<TTreeNode*> FChildren; // owned
    std::string FText;
    void* FData = nullptr;
    int FImageIndex = -1;
    int FSelectedIndex = -1;
    int FStateIndex = -1;
    int FOverlayIndex = -1;
    bool FHasChildren = false;
    bool FExpanded = false;
    bool FDeleting = false;
    int FRow = -1;       // row in the tree view's list of rows when it was last built
    int FTextWidth = -1; // the text's width in the tree view's font (-1: not measured yet)
};

QEL_ENUM(TNodeAttachMode, naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert)

// All nodes of a tree view.
class TTreeNodes : public TPersistent {
    QEL_CLASS(TTreeNodes, TPersistent)
    explicit TTreeNodes(TCustomTreeView* owner = nullptr);
    ~TTreeNodes() override;

    // Adds as the last sibling of `sibling` (a root when `sibling` is nullptr).
    TTreeNode* Add(TTreeNode* sibling, const std::string& s);
    TTreeNode* AddObject(TTreeNode* sibling, const std::string& s, void* data);
    TTreeNode* AddFirst(TTreeNode* sibling, const std::string& s);
    TTreeNode* AddObjectFirst(TTreeNode* sibling, const std::string& s, void* data);
    TTreeNode* AddChild(TTreeNode* parent, const std::string& s);
    TTreeNode* AddChildObject(TTreeNode* parent, const std::string& s, void* data);
    TTreeNode* AddChildFirst(TTreeNode* parent, const std::string& s);
    TTreeNode* AddChildObjectFirst(TTreeNode* parent, const std::string& s, void* data);
    // Inserts before `sibling` (last root when nullptr).
    TTreeNode* Insert(TTreeNode* sibling, const std::string& s);
    TTreeNode* InsertObject(TTreeNode* sibling, const std::string& s, void* data);
    void Delete(TTreeNode* node);
    void Clear();
    // Every node, depth first.
    int Count() const { return FCount; }
    TTreeNode* Item(int index) const;
    TTreeNode* GetFirstNode() const { return FRoots.empty() ? nullptr : FRoots.front(); }
    int RootCount() const { return static_cast<int>(FRoots.size()); }
    TTreeNode* Root(int index) const { return FRoots.at(static_cast<size_t>(index)); }
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }
    TCustomTreeView* Owner() const { return FOwner; }
    void Assign(TPersistent* source) override;
    // "Data": the nodes as binary, with their text and image indexes.
    void DefineProperties(TFiler* filer) override;

private:
    friend class TTreeNode;
    friend class TCustomTreeView;
    TTreeNode* InternalAdd(TTreeNode* relative, const std::string& s, void* data, TNodeAttachMode mode);
    std::vector<TTreeNode*>& SiblingsOf(TTreeNode* parent) { return parent ? parent->FChildren : FRoots; }
    void ReadData(TStream& stream);
    void WriteData(TStream& stream) const;
    TCustomTreeView* FOwner;
    std::vector<TTreeNode*> FRoots; // owned
    int FCount = 0;
    int FUpdateCount = 0;
};

using TTVChangedEvent = TEvent<void(TObject* Sender, TTreeNode* Node)>;
using TTVChangingEvent = TEvent<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVExpandingEvent = TEvent<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVCollapsingEvent = TEvent<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
using TTVExpandedEvent = TEvent<void(TObject* Sender, TTreeNode* Node)>;
using TTVEditingEvent = TEvent<void(TObject* Sender, TTreeNode* Node, bool& AllowEdit)>;
using TTVEditedEvent = TEvent<void(TObject* Sender, TTreeNode* Node, std::string& S)>;

class TTreeEditor;

class TCustomTreeView : public TCustomControl {
    QEL_CLASS(TCustomTreeView, TCustomControl)
    explicit TCustomTreeView(TComponent* owner);
    ~TCustomTreeView() override;

    TTreeNodes* GetItems() const { return FNodes.get(); }
    void SetItems(TTreeNodes* v) { FNodes->Assign(v); }
    TTreeNode* GetSelected() const { return FSelected; }
    void SetSelected(TTreeNode* node);
    TTreeNode* GetTopItem();
    void SetTopItem(TTreeNode* node);
    TCustomImageList* GetImages() const { return FImages; }
    void SetImages(TCustomImageList* v);
    TCustomImageList* GetStateImages() const { return FStateImages; }
    void SetStateImages(TCustomImageList* v);
    int GetIndent() const { return FIndent; }
    void SetIndent(int v);
    bool GetShowButtons() const { return FShowButtons; }
    void SetShowButtons(bool v);
    bool GetShowLines() const { return FShowLines; }
    void SetShowLines(bool v);
    bool GetShowRoot() const { return FShowRoot; }
    void SetShowRoot(bool v);
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    bool GetHideSelection() const { return FHideSelection; }
    void SetHideSelection(bool v);
    bool GetRightClickSelect() const { return FRightClickSelect; }
    void SetRightClickSelect(bool v) { FRightClickSelect = v; }
    bool GetAutoExpand() const { return FAutoExpand; }
    void SetAutoExpand(bool v) { FAutoExpand = v; }
    TBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle v);

    // The node on a client row, or nullptr.
    TTreeNode* GetNodeAt(int x, int y);
    // Rows of the expanded tree and the first one shown.
    int RowCount();
    int GetTopIndex() const { return FTopIndex; }
    void SetTopIndex(int v);
    // Horizontal scrolling: how far the rows are scrolled to the left, and the width of the widest row
    // (the horizontal scroll bar shows while it is wider than the client area).
    int GetScrollX() const { return FScrollX; }
    void SetScrollX(int v);
    int ContentWidth();
    int ItemHeight();
    int VisibleRows();
    void FullExpand();
    void FullCollapse();
    bool IsEditing() const;
    TTreeEditor* Editor() const { return FEditor; }
    void Dispatch(TMessage& message) override;

    QEL_EVENT(TTVChangedEvent, OnChange)
    QEL_EVENT(TTVChangingEvent, OnChanging)
    QEL_EVENT(TTVExpandingEvent, OnExpanding)
    QEL_EVENT(TTVExpandedEvent, OnExpanded)
    QEL_EVENT(TTVCollapsingEvent, OnCollapsing)
    QEL_EVENT(TTVExpandedEvent, OnCollapsed)
    QEL_EVENT(TTVEditingEvent, OnEditing)
    QEL_EVENT(TTVEditedEvent, OnEdited)
    QEL_EVENT(TTVExpandedEvent, OnGetImageIndex)
    QEL_EVENT(TTVExpandedEvent, OnGetSelectedIndex)
    QEL_EVENT(TTVExpandedEvent, OnDeletion)

protected:
    friend class TTreeNode;
    friend class TTreeNodes;
    friend class TTreeEditor;
    virtual bool CanChange(TTreeNode* node);
    virtual void Change(TTreeNode* node);
    virtual bool CanExpand(TTreeNode* node);
    virtual void Expand(TTreeNode* node);
    virtual bool CanCollapse(TTreeNode* node);
    virtual void Collapse(TTreeNode* node);
    virtual bool CanEdit(TTreeNode* node);
    virtual void Edit(TTreeNode* node, std::string& text);
    virtual void Delete(TTreeNode* node);
    virtual void GetImageIndex(TTreeNode* node);
    virtual void GetSelectedIndex(TTreeNode* node);
    void Paint() override;
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Resize() override;
    void Notification(TComponent* component, TOperation operation) override;
    void DoEnter() override;
    void DoExit() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

    // The flat list of rows (nodes whose ancestors are all expanded).
    const std::vector<TTreeNode*>& Rows();
    int RowOf(const TTreeNode* node);
    void StructureChanged();
    void NodeChanged(TTreeNode* node);
    void UpdateScrollBar();
    void MakeRowVisible(int row);
    // Selects `node` as the user does: OnChanging may refuse; OnChange after.
    bool SelectByUser(TTreeNode* node);
    bool DoExpand(TTreeNode* node, bool expand);
    void NodeDeleting(TTreeNode* node);
    int LevelOffset(const TTreeNode* node) const; // x of the node's image or text
    TRect ButtonRectOf(const TTreeNode* node, int rowTop);
    // The text's rectangle in row coordinates (before horizontal scrolling).
    TRect TextRectOf(TTreeNode* node, int rowTop);
    int TextWidth(TTreeNode* node, HDC measureDC = nullptr);
    void ForgetTextWidths();
    // A node's text changed from one `oldWidth` wide: the widest row is measured again only when it
    // may have been this one.
    void TextChanged(TTreeNode* node, int oldWidth);
    int ImageWidth() const;
    bool IsLastSibling(const TTreeNode* node) const;
    void DrawRow(TCanvas* cv, TTreeNode* node, int rowTop, int width);
    bool BeginEdit(TTreeNode* node);
    void EndEditing(bool cancel);

    std::unique_ptr<TTreeNodes> FNodes;
    std::vector<TTreeNode*> FRows;
    bool FRowsValid = false;
    TTreeNode* FSelected = nullptr;
    TTreeNode* FEditNode = nullptr;
    TTreeEditor* FEditor = nullptr;
    TCustomImageList* FImages = nullptr;
    TCustomImageList* FStateImages = nullptr;
    int FTopIndex = 0;
    int FScrollX = 0;
    int FContentWidth = -1; // -1: measure again
    int FIndent = 19;
    mutable int FFontHeight = 0;
    bool FShowButtons = true;
    bool FShowLines = true;
    bool FShowRoot = true;
    bool FReadOnly = false;
    bool FHideSelection = true;
    bool FRightClickSelect = false;
    bool FAutoExpand = false;
    TBorderStyle FBorderStyle = bsSingle;
    bool FEditPending = false; // a click on the selected node starts editing unless a double click follows
    std::string FSearch;
    uint32_t FLastKeyTime = 0;
};

// The in-place editor of a node's label.
class TTreeEditor : public TCustomEdit {
    QEL_CLASS(TTreeEditor, TCustomEdit)
    explicit TTreeEditor(TCustomTreeView* tree);

protected:
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void DoExit() override;

private:
    TCustomTreeView* FTree;
};

class TTreeView : public TCustomTreeView {
    QEL_CLASS(TTreeView, TCustomTreeView)
    using TCustomTreeView::TCustomTreeView;
};

} // namespace qel
