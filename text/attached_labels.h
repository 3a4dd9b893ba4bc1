#pragma once
// Controls with a caption label of their own. Creating a labelled control (an edit, a memo, a list, a
// picture, a panel...) creates a TqelSubLabel beside it, 100 pixels to the left and 2 below its top,
// owned by the same owner and named after the control with "SubLabel" appended. The label follows its
// control: it moves with it, takes its enabled and visible states, changes parent with it, focuses it
// when clicked, and is freed with it. A form file holds the pair as two sibling components that are
// linked again by name once the form is loaded:
//
//   auto* e = new TqelLEdit(form);
//   e->SetName("Address");                     // the label becomes "AddressSubLabel"
//   e->SetParent(form);
//   e->SetBounds(120, 20, 200, 21);            // the label stays 100 left and 2 below
//   e->GetSubLabel()->SetCaption("Address:");
//   e->SetEnabled(false);                      // the label greys with it
//
// A label marked Locked drags its control along: moving the label moves the control by the same
// distance, and the control's move carries the label.
#include <string>

#include "buttons/spin.h"
#include "platform/controls/combobox.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/listbox.h"
#include "platform/controls/maskedit.h"
#include "platform/controls/stdctrls.h"
#include "platform/controls/treeview.h"
#include "platform/core/filer.h"

namespace qel {

class TqelSubLabel;

// What every labelled control shares: the label it holds and the rules that keep the pair together.
// The ten controls below are this one template over their platform bases.
class TqelLabelHostLink {
public:
    TqelLabelHostLink(const TqelLabelHostLink&) = delete;
    TqelLabelHostLink& operator=(const TqelLabelHostLink&) = delete;

    // The label (nullptr once it was deleted).
    TqelSubLabel* GetSubLabel() const { return FLabel; }
    // Holds `label` instead of the current one; a different current label is freed.
    virtual void AttachLabel(TqelSubLabel* label);
    // The label's name for the control's name: "" while the control has none (two unnamed controls of
    // one owner would otherwise give two labels the same name).
    static std::string SubLabelName(const std::string& hostName);

protected:
    explicit TqelLabelHostLink(TControl* self) : FSelf(self) {}
    virtual ~TqelLabelHostLink() = default;

    void HostCreated();
    void HostDestroying();
    void HostMoved(int dx, int dy);
    void HostStateChanged();
    void HostParentChanged();
    void HostRenamed();
    void HostLoaded();
    void HostDefineProperties(TFiler* filer);
    void HostNotification(TComponent* component, TOperation operation);

private:
    friend class TqelSubLabel;
    // A new label beside the control, not yet attached.
    TqelSubLabel* NewLabel();
    // Frees the held label.
    void DropLabel();
    // Whether the owner is reading a form or updating (no label is made or moved then).
    bool OwnerBusy() const;

    TControl* FSelf;
    TqelSubLabel* FLabel = nullptr;
    // Read from a form file: the label was deleted on purpose and must not come back.
    bool FLabelDeleted = false;
};

template <class Base>
class TqelLabelHost : public Base, public TqelLabelHostLink {
public:
    explicit TqelLabelHost(TComponent* owner) : Base(owner), TqelLabelHostLink(this) { HostCreated(); }
    ~TqelLabelHost() override { HostDestroying(); }

    void SetBounds(int left, int top, int width, int height) override {
        const int oldLeft = this->GetLeft(), oldTop = this->GetTop();
        Base::SetBounds(left, top, width, height);
        HostMoved(this->GetLeft() - oldLeft, this->GetTop() - oldTop);
    }
    void SetParent(TWinControl* parent) override {
        Base::SetParent(parent);
        HostParentChanged();
    }
    void SetName(const std::string& name) override {
        Base::SetName(name);
        HostRenamed();
    }
    void Dispatch(TMessage& message) override {
        Base::Dispatch(message);
        if (message.Msg == CM_ENABLEDCHANGED || message.Msg == CM_VISIBLECHANGED) HostStateChanged();
    }
    void DefineProperties(TFiler* filer) override {
        Base::DefineProperties(filer);
        HostDefineProperties(filer);
    }
    void Loaded() override {
        Base::Loaded();
        HostLoaded();
    }

protected:
    void Notification(TComponent* component, TOperation operation) override {
        Base::Notification(component, operation);
        HostNotification(component, operation);
    }
};

// The caption label of a labelled control. Without a control it is a plain label.
class TqelSubLabel : public TCustomLabel {
    QEL_CLASS(TqelSubLabel, TCustomLabel)
    explicit TqelSubLabel(TComponent* owner);
    ~TqelSubLabel() override;

    // The control the label belongs to (nullptr when none).
    TControl* GetHost() const { return FHost; }
    // Attaches the label to a labelled control: the control holds it, and it takes the control's
    // parent, enabled and visible states (and focuses a windowed control). nullptr detaches it, which
    // leaves a plain label. A control that is not a labelled one raises EInvalidOperation.
    virtual void AttachTo(TControl* host);

    bool GetLocked() const { return FLocked; }
    void SetLocked(bool value) { FLocked = value; }

    // A locked label moved by itself moves its control by the same distance instead, and the control
    // carries the label along.
    void SetBounds(int left, int top, int width, int height) override;
    // Any parent but the control's is refused (silently).
    void SetParent(TWinControl* parent) override;
    // At design time the name is the control's name + "SubLabel"; any other raises EComponentError.
    void SetName(const std::string& name) override;
    // Focuses a windowed control, then the click handlers.
    void Click() override;
    void Dispatch(TMessage& message) override;
    void Loaded() override;

protected:
    void AdjustBounds() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TqelLabelHostLink;
    TqelLabelHostLink* HostLink() const;
    // Whether the label's parent is a toolbar, whose layout places its controls.
    bool PlacedByToolbar() const;
    void MoveWithHost(int dx, int dy);
    // Enabled and visible back to the control's.
    void FollowHostState();
    void RenameFromHost(const std::string& name);
    void ForgetHost();

    TControl* FHost = nullptr;
    bool FLocked = false;
    bool FMovingWithHost = false;
    bool FEnabledChanging = false;
    bool FVisibleChanging = false;
    bool FRenaming = false;
};

#define QEL_LABELLED_CONTROL(Name, Base)                                                                     \
    class Name : public TqelLabelHost<Base> {                                                                \
        QEL_CLASS(Name, Base)                                                                                \
        using TqelLabelHost<Base>::TqelLabelHost;                                                            \
    };

QEL_LABELLED_CONTROL(TqelLEdit, TEdit)
QEL_LABELLED_CONTROL(TqelLMaskEdit, TMaskEdit)
QEL_LABELLED_CONTROL(TqelLSpinEdit, TqelSpinEdit)
QEL_LABELLED_CONTROL(TqelLMemo, TMemo)
QEL_LABELLED_CONTROL(TqelLListBox, TListBox)
QEL_LABELLED_CONTROL(TqelLComboBox, TComboBox)
QEL_LABELLED_CONTROL(TqelLImage, TImage)
QEL_LABELLED_CONTROL(TqelLPanel, TPanel)
QEL_LABELLED_CONTROL(TqelLScrollBox, TScrollBox)
QEL_LABELLED_CONTROL(TqelLTreeView, TTreeView)

#undef QEL_LABELLED_CONTROL

} // namespace qel
