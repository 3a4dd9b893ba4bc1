#pragma once
// A tree over a chain of linked datasets: level 0 lists the records of the first dataset, the children
// of a node the records of the next dataset while the datasets above stand on the node's ancestors, so
// the master-detail links decide what each branch holds. Children load when a node first expands.
//
//   auto* tree = new TqelDBTreeView(form);
//   tree->SetParent(form);
//   tree->GetDataSources()->Add()->SetDataSource(customers);   // level 0
//   tree->GetDataSources()->Items(0)->SetDataField("Company");
//   tree->GetDataSources()->Add()->SetDataSource(orders);      // level 1, a detail of customers
//   tree->GetDataSources()->Items(1)->SetDataField("OrderNo");
//   tree->LoadLevel(0, nullptr);
//
// Clicking a node moves every dataset of its path to the node's records. The read-only DataSource and
// DataField name the selected node's level, so navigation controls that follow the focused control
// serve the level the user is in.
#include <string>

#include "platform/controls/treeview.h"
#include "platform/core/collection.h"
#include "platform/data/dataset.h"

namespace qel {

class TqelDBTreeView;

class TqelDBTreeLevel : public TCollectionItem {
    QEL_CLASS(TqelDBTreeLevel, TCollectionItem)
    explicit TqelDBTreeLevel(TCollection* collection = nullptr);

    TDataSource* GetDataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* v);
    const std::string& GetDataField() const { return FDataField; }
    void SetDataField(const std::string& v);
    const std::string& GetImageField() const { return FImageField; }
    void SetImageField(const std::string& v);
    const std::string& GetSelImageField() const { return FSelImageField; }
    void SetSelImageField(const std::string& v);
    const std::string& GetStateImageField() const { return FStateImageField; }
    void SetStateImageField(const std::string& v);
    const std::string& GetOverlayImageField() const { return FOverlayImageField; }
    void SetOverlayImageField(const std::string& v);
    // The dataset of the data source, or nullptr.
    TDataSet* DataSet() const { return FDataSource ? FDataSource->GetDataSet() : nullptr; }

    void Assign(TPersistent* source) override;
    std::string GetDisplayName() const override;

private:
    void SetText(std::string& field, const std::string& v);
    TDataSource* FDataSource = nullptr;
    std::string FDataField, FImageField, FSelImageField, FStateImageField, FOverlayImageField;
};

class TqelDBTreeSources : public TCollection {
    QEL_CLASS(TqelDBTreeSources, TCollection)
    explicit TqelDBTreeSources(TqelDBTreeView* tree = nullptr);
    TqelDBTreeLevel* Add() { return AddAs<TqelDBTreeLevel>(); }
    TqelDBTreeLevel* Items(int index) const { return ItemAs<TqelDBTreeLevel>(index); }
    TPersistent* GetOwner() const override;
    TqelDBTreeView* Tree() const { return FTree; }

protected:
    void Update(TCollectionItem* item) override;

private:
    TqelDBTreeView* FTree;
};

QEL_ENUM(TqelDBTreeOption, qdtSyncOnClick, qdtExpandOnDblClick, qdtClearOnCollapse)
using TqelDBTreeOptions = Set<TqelDBTreeOption>;

using TqelDBTreeGetTextEvent =
    TEvent<void(TObject* Sender, int Level, TDataSet* Dataset, std::string& DisplayText)>;
// A turn of the mouse wheel over the tree (MousePos in screen coordinates); a handler that sets
// Handled keeps the tree from scrolling.
using TqelMouseWheelEvent =
    TEvent<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TqelMouseWheelUpDownEvent =
    TEvent<void(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;

class TqelDBTreeView : public TCustomTreeView {
    QEL_CLASS(TqelDBTreeView, TCustomTreeView)
    explicit TqelDBTreeView(TComponent* owner);
    ~TqelDBTreeView() override;

    TqelDBTreeSources* GetDataSources() const { return FDataSources.get(); }
    void SetDataSources(TqelDBTreeSources* v) { FDataSources->Assign(v); }
    TqelDBTreeOptions GetOptions() const { return FOptions; }
    void SetOptions(TqelDBTreeOptions v) { FOptions = v; }
    bool GetSyncQELNavPanel() const { return FSyncQELNavPanel; }
    void SetSyncQELNavPanel(bool v) { FSyncQELNavPanel = v; }
    // The selected node's level's data source and field (none at design time, without a selection or
    // beyond the last level). Writing does nothing.
    TDataSource* GetDataSource() const;
    void SetDataSource(TDataSource*) {}
    std::string GetDataField() const;
    void SetDataField(const std::string&) {}
    QEL_EVENT(TqelDBTreeGetTextEvent, OnGetText)
    QEL_EVENT(TqelMouseWheelEvent, OnMouseWheel)
    QEL_EVENT(TqelMouseWheelUpDownEvent, OnMouseWheelDown)
    QEL_EVENT(TqelMouseWheelUpDownEvent, OnMouseWheelUp)

    // Adds the records of `level`'s dataset as children of `parent` (root nodes without one), with the
    // datasets above positioned on the parent's path first.
    virtual void LoadLevel(int level, TTreeNode* parent);
    // Moves the datasets of the node's path to its records.
    void PositionOn(TTreeNode* node);
    // The bookmark a node carries (nullptr for a node the tree did not load).
    static const TBookmarkStr* NodeBookmark(const TTreeNode* node) {
        return static_cast<const TBookmarkStr*>(node->GetData());
    }
    int LevelCount() const { return FDataSources->Count(); }

protected:
    friend class TqelDBTreeLevel;
    friend class TqelDBTreeSources;
    void Notification(TComponent* component, TOperation operation) override;
    bool CanExpand(TTreeNode* node) override;
    void Collapse(TTreeNode* node) override;
    void Delete(TTreeNode* node) override;
    void Click() override;
    void DblClick() override;
    void Dispatch(TMessage& message) override;
    void PositionPath(TTreeNode* node);
    void LevelsChanged();

    std::unique_ptr<TqelDBTreeSources> FDataSources;
    TqelDBTreeOptions FOptions{qdtSyncOnClick, qdtExpandOnDblClick};
    bool FSyncQELNavPanel = true;
    bool FDestroying = false;
};

} // namespace qel
