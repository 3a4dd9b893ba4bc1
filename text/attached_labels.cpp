#include "text/attached_labels.h"

#include "platform/controls/publish.h"
#include "toolbars/toolbar.h"

namespace qel {

// ---- the control's side ---------------------------------------------------------------------------------

std::string TqelLabelHostLink::SubLabelName(const std::string& hostName) {
    return hostName.empty() ? std::string() : hostName + "SubLabel";
}

bool TqelLabelHostLink::OwnerBusy() const {
    TComponent* owner = FSelf->Owner();
    if (!owner) return false;
    const TComponentState s = owner->ComponentState();
    return s.Contains(csReading) || s.Contains(csUpdating);
}

TqelSubLabel* TqelLabelHostLink::NewLabel() {
    auto* label = new TqelSubLabel(FSelf->Owner());
    label->SetBounds(FSelf->GetLeft() - 100, FSelf->GetTop() + 2, label->GetWidth(), label->GetHeight());
    // A name another component already holds stays free: the label is then unnamed.
    const std::string name = SubLabelName(FSelf->GetName());
    if (!name.empty() && !(FSelf->Owner() && FSelf->Owner()->FindComponent(name)))
        label->RenameFromHost(name);
    return label;
}

void TqelLabelHostLink::HostCreated() {
    // A form being read brings its labels with it; Loaded links them.
    if (OwnerBusy()) return;
    NewLabel()->AttachTo(FSelf);
}

void TqelLabelHostLink::AttachLabel(TqelSubLabel* label) {
    if (label == FLabel) return;
    TqelSubLabel* old = FLabel;
    FLabel = label;
    if (label) FSelf->FreeNotification(label);
    if (old) {
        FSelf->RemoveFreeNotification(old);
        old->ForgetHost();
        old->Destroying();
        delete old;
    }
}

void TqelLabelHostLink::DropLabel() {
    AttachLabel(nullptr);
}

void TqelLabelHostLink::HostDestroying() {
    TqelSubLabel* label = FLabel;
    if (!label) return;
    // The label never keeps a pointer to a control that is going, whoever frees the label.
    FLabel = nullptr;
    FSelf->RemoveFreeNotification(label);
    label->ForgetHost();
    // A parent that is being destroyed frees the label itself (it is the label's parent too), and an
    // owner being destroyed frees every component it owns.
    TWinControl* parent = FSelf->GetParent();
    const bool parentFrees = parent && parent->IsDestroying() && label->GetParent() == parent;
    if (!label->IsDestroying() && !parentFrees) delete label;
}

void TqelLabelHostLink::HostMoved(int dx, int dy) {
    if (!FLabel || (dx == 0 && dy == 0)) return;
    if (FSelf->IsLoading() || OwnerBusy() || (FSelf->Owner() && FSelf->Owner()->IsLoading())) return;
    // A toolbar places its controls by its own layout; the label is one of them.
    if (FLabel->PlacedByToolbar()) return;
    FLabel->MoveWithHost(dx, dy);
}

void TqelLabelHostLink::HostStateChanged() {
    if (FLabel) FLabel->FollowHostState();
}

void TqelLabelHostLink::HostParentChanged() {
    if (!FLabel || FSelf->IsLoading()) return;
    FLabel->SetParent(FSelf->GetParent());
}

void TqelLabelHostLink::HostRenamed() {
    if (FSelf->IsLoading()) return;
    const std::string name = SubLabelName(FSelf->GetName());
    if (TComponent* owner = FSelf->Owner(); owner && !name.empty()) {
        TComponent* found = owner->FindComponent(name);
        if (found && found != FLabel) {
            // A label left behind under the new name is adopted in place of the own one.
            auto* other = dynamic_cast<TqelSubLabel*>(found);
            if (other && (!other->FHost || other->FHost == FSelf)) other->AttachTo(FSelf);
            // Otherwise the name belongs to someone else: the own label keeps its name.
            return;
        }
    }
    if (FLabel) FLabel->RenameFromHost(name);
}

void TqelLabelHostLink::HostLoaded() {
    if (FLabelDeleted) {
        DropLabel();
        return;
    }
    TqelSubLabel* label = nullptr;
    const std::string name = SubLabelName(FSelf->GetName());
    if (TComponent* owner = FSelf->Owner(); owner && !name.empty()) {
        auto* found = dynamic_cast<TqelSubLabel*>(owner->FindComponent(name));
        if (found && (!found->FHost || found->FHost == FSelf)) label = found;
    }
    if (!label) label = FLabel ? FLabel : NewLabel();
    label->AttachTo(FSelf);
}

void TqelLabelHostLink::HostDefineProperties(TFiler* filer) {
    filer->DefineProperty(
        "LabelDeleted", [this](TReader* r) { FLabelDeleted = r->ReadBoolean(); },
        [](TWriter* w) { w->WriteBoolean(true); }, !FLabel && !filer->Ancestor());
}

void TqelLabelHostLink::HostNotification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component == FLabel) FLabel = nullptr;
}

// ---- the label ----------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelSubLabel, [](auto& c) {
    c.Property("Alignment", &TCustomLabel::GetAlignment, &TCustomLabel::SetAlignment).Default(taLeftJustify);
    c.Property("AutoSize", &TControl::GetAutoSize, &TCustomLabel::SetAutoSize).Default(true);
    Publish(c, {"Caption", "Color", "DragCursor", "DragMode", "Font"});
    // Always written.
    c.Property("Locked", &TqelSubLabel::GetLocked, &TqelSubLabel::SetLocked);
    Publish(c, {"ParentColor", "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("ShowAccelChar", &TCustomLabel::GetShowAccelChar, &TCustomLabel::SetShowAccelChar)
        .Default(true);
    Publish(c, {"ShowHint"});
    c.Property("Transparent", &TCustomLabel::GetTransparent, &TCustomLabel::SetTransparent).Default(false);
    c.Property("WordWrap", &TCustomLabel::GetWordWrap, &TCustomLabel::SetWordWrap).Default(false);
    Publish(c, {"OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnMouseDown",
                "OnMouseMove", "OnMouseUp", "OnStartDrag"});
})

TqelSubLabel::TqelSubLabel(TComponent* owner) : TCustomLabel(owner) {}

TqelSubLabel::~TqelSubLabel() {
    if (TqelLabelHostLink* link = HostLink()) {
        if (link->FLabel == this) link->FLabel = nullptr;
        FHost->RemoveFreeNotification(this);
    }
    FHost = nullptr;
}

TqelLabelHostLink* TqelSubLabel::HostLink() const {
    return dynamic_cast<TqelLabelHostLink*>(FHost);
}

void TqelSubLabel::ForgetHost() {
    if (!FHost) return;
    // The focus control's own notification link is the same link: it goes with the host.
    if (FFocusControl == FHost) SetFocusControl(nullptr);
    RemoveFreeNotification(FHost);
    FHost = nullptr;
}

void TqelSubLabel::AttachTo(TControl* host) {
    if (host == FHost) return;
    auto* link = dynamic_cast<TqelLabelHostLink*>(host);
    if (host && !link)
        throw EInvalidOperation("Control " + host->GetName() +
                                " cannot hold a label: it is no labelled control");
    if (TqelLabelHostLink* old = HostLink()) {
        if (old->FLabel == this) {
            old->FLabel = nullptr;
            FHost->RemoveFreeNotification(this);
        }
        ForgetHost();
    }
    if (!host) return;
    FHost = host;
    FreeNotification(host);
    link->AttachLabel(this);
    TCustomLabel::SetParent(host->GetParent());
    FollowHostState();
    if (auto* windowed = dynamic_cast<TWinControl*>(host)) SetFocusControl(windowed);
}

bool TqelSubLabel::PlacedByToolbar() const {
    return dynamic_cast<TqelCustomToolbar*>(GetParent()) != nullptr;
}

void TqelSubLabel::SetBounds(int left, int top, int width, int height) {
    // A toolbar places the label and its control by its own layout: the pair is not dragged along then,
    // or the toolbar's placing of the label would push the control out of its place.
    if (FHost && FLocked && !FMovingWithHost && !IsLoading() && !PlacedByToolbar() &&
        (left != FLeft || top != FTop)) {
        // The control's move carries this label along; a size change is applied after it.
        const int dx = left - FLeft, dy = top - FTop;
        FHost->SetBounds(FHost->GetLeft() + dx, FHost->GetTop() + dy, FHost->GetWidth(), FHost->GetHeight());
    }
    TCustomLabel::SetBounds(left, top, width, height);
}

void TqelSubLabel::MoveWithHost(int dx, int dy) {
    const bool old = FMovingWithHost;
    FMovingWithHost = true;
    try {
        TCustomLabel::SetBounds(FLeft + dx, FTop + dy, FWidth, FHeight);
    } catch (...) {
        FMovingWithHost = old;
        throw;
    }
    FMovingWithHost = old;
}

void TqelSubLabel::AdjustBounds() {
    // Sizing to the caption is no move of the label's own: a right-aligned label keeps its right edge
    // without dragging a locked control along.
    const bool old = FMovingWithHost;
    FMovingWithHost = true;
    try {
        TCustomLabel::AdjustBounds();
    } catch (...) {
        FMovingWithHost = old;
        throw;
    }
    FMovingWithHost = old;
}

void TqelSubLabel::SetParent(TWinControl* parent) {
    if (FHost && parent != FHost->GetParent()) return;
    TCustomLabel::SetParent(parent);
}

void TqelSubLabel::SetName(const std::string& name) {
    if (!FRenaming && FHost && IsDesigning() && name != TqelLabelHostLink::SubLabelName(FHost->GetName()))
        throw EComponentError("Name cannot be changed");
    TCustomLabel::SetName(name);
}

void TqelSubLabel::RenameFromHost(const std::string& name) {
    const bool old = FRenaming;
    FRenaming = true;
    try {
        SetName(name);
    } catch (...) {
        FRenaming = old;
        throw;
    }
    FRenaming = old;
}

void TqelSubLabel::FollowHostState() {
    if (!FHost) return;
    FEnabledChanging = true;
    FVisibleChanging = true;
    try {
        SetEnabled(FHost->GetEnabled());
        SetVisible(FHost->GetVisible());
    } catch (...) {
        FEnabledChanging = FVisibleChanging = false;
        throw;
    }
    FEnabledChanging = FVisibleChanging = false;
}

void TqelSubLabel::Dispatch(TMessage& message) {
    TCustomLabel::Dispatch(message);
    // A change of the label's own is turned back: the control decides.
    if (!FHost) return;
    if (message.Msg == CM_ENABLEDCHANGED && !FEnabledChanging && FEnabled != FHost->GetEnabled()) {
        FEnabledChanging = true;
        SetEnabled(FHost->GetEnabled());
        FEnabledChanging = false;
    } else if (message.Msg == CM_VISIBLECHANGED && !FVisibleChanging && FVisible != FHost->GetVisible()) {
        FVisibleChanging = true;
        SetVisible(FHost->GetVisible());
        FVisibleChanging = false;
    }
}

void TqelSubLabel::Loaded() {
    TCustomLabel::Loaded();
    FollowHostState();
}

void TqelSubLabel::Click() {
    if (auto* windowed = dynamic_cast<TWinControl*>(FHost); windowed && windowed->CanFocus())
        windowed->SetFocus();
    TCustomLabel::Click();
}

void TqelSubLabel::Notification(TComponent* component, TOperation operation) {
    TCustomLabel::Notification(component, operation);
    if (operation == opRemove && component == FHost) FHost = nullptr;
}

// ---- the labelled controls ----------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelLEdit)
QEL_IMPLEMENT_CLASS(TqelLMaskEdit)
QEL_IMPLEMENT_CLASS(TqelLSpinEdit)
QEL_IMPLEMENT_CLASS(TqelLMemo)
QEL_IMPLEMENT_CLASS(TqelLListBox)
QEL_IMPLEMENT_CLASS(TqelLComboBox)
QEL_IMPLEMENT_CLASS(TqelLImage)
QEL_IMPLEMENT_CLASS(TqelLPanel)
QEL_IMPLEMENT_CLASS(TqelLScrollBox)
QEL_IMPLEMENT_CLASS(TqelLTreeView)

} // namespace qel
