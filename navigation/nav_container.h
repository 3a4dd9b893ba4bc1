#pragma once
// What the navigation panel and the navigation toolbar have in common: one data link whose every
// notification is broadcast as a message to each direct child control (windowed or not), the optional
// following of the focused data control (AutoDataSource, AutoField) through the navigation notifier,
// and the registration of the owner form with it. Children read the dataset (or the field) from
// LParam; their answer is ignored (the result stays 0).
//
// Both containers are TqelNavContainer<Base> over their own control base; the notifier and the
// navigation buttons talk to either through TqelNavContainerIntf.
#include <cstdint>

#include "platform/controls/forms.h"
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

// Errors of the navigation containers and their automatic forms.
QEL_DECLARE_EXCEPTION(EqelNavPanelException, Exception);
QEL_DECLARE_EXCEPTION(EqelNavPanelEditException, EqelNavPanelException);

// The face of a navigation container towards the notifier, its link and its children.
class TqelNavContainerIntf {
public:
    virtual ~TqelNavContainerIntf() = default;

    // The container as a control (for ownership and parent-chain checks).
    virtual TWinControl* ContainerControl() = 0;
    virtual TDataSource* GetDataSource() const = 0;
    virtual void SetDataSource(TDataSource* value) = 0;
    virtual bool GetAutoDataSource() const = 0;
    virtual bool GetAutoField() const = 0;
    virtual TField* GetActiveField() const = 0;
    virtual void SetActiveField(TField* value) = 0;

    // The link's notifications, each broadcast as the message of the same name.
    virtual void ActiveChanged() = 0;
    virtual void CheckBrowseMode() = 0;
    virtual void DataSetChanged() = 0;
    virtual void DataSetScrolled(int distance) = 0;
    virtual void FocusControl(TField** field) = 0;
    virtual void EditingChanged() = 0;
    virtual void ActiveFieldChanged() = 0;
    virtual void LayoutChanged() = 0;
    virtual void RecordChanged(TField* field) = 0;
    virtual void UpdateData() = 0;
};

// Forwards every notification of the link to the container operation of the same name, in the
// platform's order. The container reference is cleared before the link goes away.
class TqelNavDataLink : public TDataLink {
    QEL_CLASS(TqelNavDataLink, TDataLink)
    explicit TqelNavDataLink(TqelNavContainerIntf* container = nullptr);
    ~TqelNavDataLink() override;
    TqelNavContainerIntf* Container() const { return FContainer; }
    void Detach() { FContainer = nullptr; }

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
    TqelNavContainerIntf* FContainer;
};

class TqelNavPanelDataLink : public TqelNavDataLink {
    QEL_CLASS(TqelNavPanelDataLink, TqelNavDataLink)
    using TqelNavDataLink::TqelNavDataLink;
};

class TqelNavToolbarDataLink : public TqelNavDataLink {
    QEL_CLASS(TqelNavToolbarDataLink, TqelNavDataLink)
    using TqelNavDataLink::TqelNavDataLink;
};

// The owner form of a container: its owner if that is a form, else the owner's owner if that is one.
TCustomForm* NavContainerOwnerForm(TComponent* container);

// The shared implementation over a control base (TqelCustomEdgePanel or TqelToolbar). Instantiated
// for those two bases in nav_container.cpp.
template <class Base>
class TqelNavContainer : public Base, public TqelNavContainerIntf {
public:
    explicit TqelNavContainer(TComponent* owner);
    ~TqelNavContainer() override;

    TWinControl* ContainerControl() override { return this; }
    TDataSource* GetDataSource() const override;
    void SetDataSource(TDataSource* value) override;
    bool GetAutoDataSource() const override { return FAutoDataSource; }
    virtual void SetAutoDataSource(bool value);
    bool GetAutoField() const override { return FAutoField; }
    virtual void SetAutoField(bool value);
    TField* GetActiveField() const override { return FActiveField; }
    void SetActiveField(TField* value) override;
    bool GetRegisterForm() const { return FRegisterForm; }
    TqelNavDataLink* DataLink() const { return FDataLink; }
    // The dataset of the linked data source (null without one).
    TDataSet* DataSet() const;
    // DataSource is written to form files only while the container does not follow the focus.
    bool IsDataSourceStored() const { return !FAutoDataSource; }

    void SetEnabled(bool v) override;
    void Loaded() override;

    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void FocusControl(TField** field) override;
    void EditingChanged() override;
    void ActiveFieldChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    // Sends `msg` to every direct child control, unless the container is being destroyed or designed.
    void Broadcast(uint32_t msg, uintptr_t wParam, intptr_t lParam);
    // Stores the flag and, unless loading or designing, registers or unregisters the owner form.
    void ApplyRegisterForm(bool value);
    // Registers the owner form with the notifier when this container asks for it (run time only).
    void RegisterOwnerForm();

    TqelNavDataLink* FDataLink = nullptr;

private:
    TField* FActiveField = nullptr;
    bool FAutoDataSource = false;
    bool FAutoField = false;
    bool FRegisterForm = true;
};

} // namespace qel
