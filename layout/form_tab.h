#pragma once
// The form tab control: a tab control whose tabs host whole forms. Each tab is an item naming a form
// class; choosing the tab creates (or finds) the form, embeds it borderless in the tab area and hides,
// closes or destroys the form of the previous tab as that item's FormActions say, optionally playing a
// transition effect for the change.
//
//   auto* tabs = new TqelFormTabControl(form);  tabs->SetParent(form);  tabs->SetAlign(alClient);
//   auto* first = tabs->GetForms()->Add();  first->SetCaption("First");  first->SetFormName("frmDemo531");
//   auto* second = tabs->GetForms()->Add(); second->SetCaption("Second"); second->SetFormName("frmDemo532");
//   tabs->GetTransition()->SetEffect(qtfQuadUncover);  tabs->GetTransition()->SetEnabled(true);
//   tabs->SetFormIndex(0);                              // "TfrmDemo531" shows in the tab area
//
// A change of tab asks the shown form's close query and OnChanging first; while it runs the control
// paints a snapshot of itself, and a change that cannot play its effect still finishes.
#include <memory>
#include <string>

#include "effects/form_hosting.h"
#include "effects/transition.h"
#include "platform/controls/tabs.h"
#include "platform/core/collection.h"

namespace qel {

class TqelFormTabControl;
class TqelFormTabItems;

// The private message the control posts itself whenever its showing state changes; the first one after
// loading shows the selected form.
inline constexpr UINT QM_FORMTABFIRSTSHOW = 0x700D;

class TqelFormTabItem : public TCollectionItem {
    QEL_CLASS(TqelFormTabItem, TCollectionItem)
    explicit TqelFormTabItem(TCollection* collection = nullptr);
    ~TqelFormTabItem() override;

    const std::string& GetCaption() const { return FCaption; }
    void SetCaption(const std::string& value);
    TqelSubFormActions GetFormActions() const { return FFormActions; }
    void SetFormActions(TqelSubFormActions value) { FFormActions = value; }
    const std::string& GetFormName() const { return FFormName; }
    // Follows the hosting rules: asks the shown form and OnFormChanging first; then, for the selected
    // item of a control with a window, acquires the named form (or drops the form for an empty name).
    void SetFormName(const std::string& value);
    bool GetParentTransition() const { return FParentTransition; }
    void SetParentTransition(bool value) { FParentTransition = value; }
    TqelTransition* GetTransition() const { return FTransition.get(); }
    // Copies the settings; any change of the item's transition clears ParentTransition.
    void SetTransition(TqelTransition* value);
    bool IsTransitionStored() const { return !FParentTransition; }

    // The hosted form (nullptr when none) and whether it came by docking.
    TScrollingWinControl* Form() const { return FForm; }
    bool Docked() const { return FDocked; }
    TqelFormTabControl* Control() const;
    // Takes the existing or a new form (qfaShowExisting, qfaCreate) and embeds it.
    void AcquireForm();
    // Embeds `form` in place of the hosted one (nullptr: releases the hosted one).
    void LoadForm(TScrollingWinControl* form);
    // Whether the hosted form may be replaced by one of `newFormName`.
    bool CanChangeForm(const std::string& newFormName);

    std::string GetDisplayName() const override { return FCaption.empty() ? ClassName() : FCaption; }
    void Assign(TPersistent* source) override;
    void SetIndex(int index) override;

    QEL_EVENT(TqelFormNotifyEvent, OnCreateForm)
    QEL_EVENT(TqelFormNotifyEvent, OnDestroyForm)
    QEL_EVENT(TqelFormNotifyEvent, OnLoadForm)
    QEL_EVENT(TNotifyEvent, OnFormChange)
    QEL_EVENT(TqelFormChangingEvent, OnFormChanging)

private:
    friend class TqelFormTabControl;
    friend class TqelFormTabItems;
    void Embed(TScrollingWinControl* form);
    // Deactivates, hides, closes and un-parents the hosted form, then destroys it (qfaDestroy) or gives
    // a form its saved look back.
    void ReleaseForm();
    void DestroyForm();
    void SetHostedForm(TScrollingWinControl* form);
    void TransitionChange(TObject* sender);
    void FormFreed();

    std::string FCaption;
    TqelSubFormActions FFormActions = DefaultSubFormActions;
    std::string FFormName;
    bool FParentTransition = true;
    std::unique_ptr<TqelTransition> FTransition;
    TScrollingWinControl* FForm = nullptr;
    // The look the form had before it was embedded.
    TFormBorderStyle FSavedBorderStyle = bsSizeable;
    TBorderIcons FSavedBorderIcons;
    TFormStyle FSavedFormStyle = fsNormal;
    TAlign FSavedAlign = alNone;
    bool FDocked = false;
    // Watches the hosted form for a destruction by someone else.
    std::unique_ptr<TComponent> FFormWatch;
};

class TqelFormTabItems : public TOwnedCollection {
    QEL_CLASS(TqelFormTabItems, TOwnedCollection)
    explicit TqelFormTabItems(TqelFormTabControl* control);
    TqelFormTabItem* Add() { return AddAs<TqelFormTabItem>(); }
    TqelFormTabItem* Items(int index) const { return ItemAs<TqelFormTabItem>(index); }
    TqelFormTabControl* Control() const { return FControl; }

protected:
    void Update(TCollectionItem* item) override;
    void Notify(TCollectionItem* item, TCollectionNotification action) override;
    TCollectionItem* CreateItem() override;

private:
    TqelFormTabControl* FControl;
};

class TqelFormTabControl : public TCustomTabControl {
    QEL_CLASS(TqelFormTabControl, TCustomTabControl)
    explicit TqelFormTabControl(TComponent* owner);
    ~TqelFormTabControl() override;

    bool GetCreateFormsOnLoad() const { return FCreateFormsOnLoad; }
    void SetCreateFormsOnLoad(bool value) { FCreateFormsOnLoad = value; }
    int GetFormIndex() const { return FFormIndex; }
    void SetFormIndex(int value);
    TqelFormTabItems* GetForms() const { return FForms.get(); }
    void SetForms(TqelFormTabItems* value) { FForms->Assign(value); }
    TqelTransition* GetTransition() const { return FTransition.get(); }
    void SetTransition(TqelTransition* value);

    // The item whose form is shown (nullptr when none).
    TqelFormTabItem* ShownItem() const;
    bool Changing() const { return FChanging; }
    bool Frozen() const { return FFrozen; }
    // The tab after (before) `index`, wrapping; -1 without items.
    int NextIndex(int index) const;
    int PriorIndex(int index) const;
    // Whether the shown form may go (see the class comment).
    bool AllowChange();

    bool CanChange() override;
    void Change() override;
    void Loaded() override;
    void Dispatch(TMessage& message) override;

    // The item hosting `control` (nullptr when none).
    TqelFormTabItem* ItemOf(const TControl* control) const;

    // Docking (DockSite on): a form that is not hosted yet docks as a tab of its own, filling the
    // control; undocking it removes that tab and leaves the form where the platform put it.
    void DockOver(TDragDockObject* source, int x, int y, TDragState state, bool& accept) override;
    void GetSiteInfo(TControl* client, TRect& influenceRect, TPoint mousePos, bool& canDock) override;
    void DoAddDockClient(TControl* client, const TRect& dockRect) override;
    bool DoUnDock(TWinControl* newTarget, TControl* client) override;
    void DoRemoveDockClient(TControl* client) override;

protected:
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;
    // A press on the tab of a docked form drags the form; a double-click floats it (tab style only).
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void DblClick() override;

private:
    TqelFormTabItem* DockedItemAtTab(int x, int y);

private:
    friend class TqelFormTabItem;
    friend class TqelFormTabItems;
    void RebuildTabs();
    // Shows the form of the selected tab (FormIndex when `fromFormIndex`, else the tab index).
    void ChangeTab(bool fromFormIndex);
    void Finish();
    void ItemRemoving(TqelFormTabItem* item);
    void TransitionCancel(TObject* sender, bool& cancel);
    void TransitionEnd(TObject* sender);
    bool IsSelected(const TqelFormTabItem* item) const;

    std::unique_ptr<TqelFormTabItems> FForms;
    std::unique_ptr<TqelTransition> FTransition;
    bool FCreateFormsOnLoad = false;
    int FFormIndex = -1;
    int FShownIndex = -1;
    bool FChanging = false;
    bool FRebuilding = false;
    bool FFirstShowPending = false;
    bool FFrozen = false;
    bool FFinished = true;
    bool FRepaintDue = false;
    std::unique_ptr<TBitmap> FSnapshot;
    // The item being made for a docking form, and the one whose form is undocking.
    TqelFormTabItem* FDockItem = nullptr;
    TqelFormTabItem* FUndockItem = nullptr;
    // The docked form whose tab the left button went down on, and where.
    TqelFormTabItem* FPressedDockItem = nullptr;
    TPoint FPressPoint;
};

} // namespace qel
