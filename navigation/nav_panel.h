#pragma once
// Navigation containers: a panel that holds one data link and tells each of its direct child controls
// (windowed or not) about every data event by a message, so that navigation buttons and edits inside it
// need no data source of their own. Each message carries the dataset (or the field) in LParam; children
// answer nothing (the result stays 0).
//
//   auto* nav = new TqelNavPanel(form);
//   nav->SetParent(form);
//   nav->SetDataSource(customers);   // every child now hears NPM_ACTIVECHANGED, NPM_DATASETSCROLLED, ...
//
// Nothing is sent while the panel is being destroyed or designed.
#include <cstdint>

#include "foundation/edge_panel.h"
#include "platform/data/dataset.h"

namespace qel {

// The messages a navigation container sends to its children.
constexpr uint32_t NPM_ACTIVECHANGED = 0x0FF0;   // WParam -1 when the link is active, else 0; LParam dataset
constexpr uint32_t NPM_CHECKBROWSEMODE = 0x0FF1; // LParam dataset
constexpr uint32_t NPM_DATASETCHANGED = 0x0FF2;  // LParam dataset
constexpr uint32_t NPM_DATASETSCROLLED = 0x0FF3; // WParam distance; LParam dataset
constexpr uint32_t NPM_FOCUSCONTROL = 0x0FF4;    // LParam the TField** to focus
constexpr uint32_t NPM_EDITINGCHANGED = 0x0FF5;  // LParam dataset
constexpr uint32_t NPM_LAYOUTCHANGED = 0x0FF6;   // LParam dataset
constexpr uint32_t NPM_RECORDCHANGED = 0x0FF7;   // LParam the changed field (or null)
constexpr uint32_t NPM_UPDATEDATA = 0x0FF8;      // LParam dataset
constexpr uint32_t NPM_ACTIVEFIELDCHANGED = 0x0FF9; // LParam the container's active field (or null)

class TqelCustomNavPanel;

// Forwards every notification of the link to the panel operation of the same name.
class TqelNavPanelDataLink : public TDataLink {
    QEL_CLASS(TqelNavPanelDataLink, TDataLink)
    explicit TqelNavPanelDataLink(TqelCustomNavPanel* panel = nullptr);
    ~TqelNavPanelDataLink() override;
    TqelCustomNavPanel* Panel() const { return FPanel; }

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void FocusControl(TField** field) override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    TqelCustomNavPanel* FPanel;
};

class TqelCustomNavPanel : public TqelCustomEdgePanel {
    QEL_CLASS(TqelCustomNavPanel, TqelCustomEdgePanel)
    explicit TqelCustomNavPanel(TComponent* owner);
    ~TqelCustomNavPanel() override;

    virtual TDataSource* GetDataSource() const;
    virtual void SetDataSource(TDataSource* value);
    TField* GetActiveField() const { return FActiveField; }
    virtual void SetActiveField(TField* value);
    TqelNavPanelDataLink* DataLink() const { return FDataLink; }
    // The dataset of the linked data source (null without one).
    TDataSet* DataSet() const;

    void SetEnabled(bool v) override;
    void Loaded() override;

    // The link's notifications, each broadcast as the message of the same name.
    virtual void ActiveChanged();
    virtual void CheckBrowseMode();
    virtual void DataSetChanged();
    virtual void DataSetScrolled(int distance);
    virtual void FocusControl(TField** field);
    virtual void EditingChanged();
    virtual void ActiveFieldChanged();
    virtual void LayoutChanged();
    virtual void RecordChanged(TField* field);
    virtual void UpdateData();

protected:
    void Notification(TComponent* component, TOperation operation) override;
    // Sends `msg` to every direct child control, unless the panel is being destroyed or designed.
    void Broadcast(uint32_t msg, uintptr_t wParam, intptr_t lParam);

private:
    TqelNavPanelDataLink* FDataLink;
    TField* FActiveField = nullptr;
};

class TqelNavPanel : public TqelCustomNavPanel {
    QEL_CLASS(TqelNavPanel, TqelCustomNavPanel)
    explicit TqelNavPanel(TComponent* owner) : TqelCustomNavPanel(owner) {}
};

} // namespace qel
