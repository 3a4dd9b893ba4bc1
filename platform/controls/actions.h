#pragma once
// Actions: one command (caption, hint, image, shortcut, enabled/checked/visible state and the code
// that runs it) shared by every control and menu item linked to it.
//
//   auto* list = new TActionList(form);
//   auto* save = new TAction(form);
//   save->SetActionList(list);
//   save->SetCaption("&Save");
//   save->SetShortCut(ShortCut('S', {ssCtrl}));
//   save->SetOnExecute(TNotifyEvent(form, &TMyForm::SaveExecute));
//   save->SetOnUpdate(TNotifyEvent(form, &TMyForm::SaveUpdate));  // runs when the application idles
//   button->SetAction(save);          // the button shows "&Save", follows Enabled, and runs the action
//   saveItem->SetAction(save);        // so does the menu item; Ctrl+S runs it from anywhere on the form
//
// Form files hold actions as children of their list, and links by name:
//   object ActionList1: TActionList
//     object Save: TAction
//       Caption = '&Save'
//       ShortCut = 16467
//       OnExecute = SaveExecute
//     end
//   end
//   object Button1: TButton
//     Action = Save
//   end
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/menus.h"
#include "platform/graphics/imagelist.h"

namespace qel {

class TBasicAction;
class TContainedAction;
class TCustomActionList;

// Ties a client (a control, a menu item, or anything else) to an action: the action tells the link of
// every change; the link passes on what its client shows.
class TBasicActionLink : public TObject {
    QEL_CLASS(TBasicActionLink, TObject)
    explicit TBasicActionLink(TObject* client = nullptr);
    ~TBasicActionLink() override;
    TBasicActionLink(const TBasicActionLink&) = delete;
    TBasicActionLink& operator=(const TBasicActionLink&) = delete;
    TBasicAction* GetAction() const { return FAction; }
    virtual void SetAction(TBasicAction* value);
    // Runs the action on behalf of `component` (its ActionComponent meanwhile).
    virtual bool Execute(TComponent* component = nullptr);
    virtual bool Update();
    virtual bool IsOnExecuteLinked() { return true; }
    virtual void SetOnExecute(TNotifyEvent) {}
    // The action changed as a whole (assigned, or a property without its own setter).
    TNotifyEvent OnChange;

protected:
    friend class TBasicAction;
    virtual void AssignClient(TObject*) {}
    virtual void Change();
    TBasicAction* FAction = nullptr;
};

class TBasicAction : public TComponent {
    QEL_CLASS(TBasicAction, TComponent)
    explicit TBasicAction(TComponent* owner);
    ~TBasicAction() override;
    // Standard actions work on a target (the focused edit, a dataset...).
    virtual bool HandlesTarget(TObject*) { return false; }
    virtual void UpdateTarget(TObject*) {}
    virtual void ExecuteTarget(TObject*) {}
    // Runs OnExecute; false when there is none.
    virtual bool Execute();
    // Runs OnUpdate; false when there is none.
    virtual bool Update();
    TComponent* ActionComponent() const { return FActionComponent; }
    void SetActionComponent(TComponent* v);
    void RegisterChanges(TBasicActionLink* link);
    void UnRegisterChanges(TBasicActionLink* link);
    int ClientCount() const { return static_cast<int>(FClients.size()); }
    TBasicActionLink* Clients(int i) const { return FClients.at(static_cast<size_t>(i)); }

    TNotifyEvent GetOnExecute() const { return FOnExecute; }
    virtual void SetOnExecute(TNotifyEvent v);
    TNotifyEvent GetOnUpdate() const { return FOnUpdate; }
    void SetOnUpdate(TNotifyEvent v) { FOnUpdate = v; }
    TNotifyEvent OnChange;

protected:
    virtual void Change();
    void Notification(TComponent* component, TOperation operation) override;
    std::vector<TBasicActionLink*> FClients;
    TComponent* FActionComponent = nullptr;
    TNotifyEvent FOnExecute;
    TNotifyEvent FOnUpdate;
};

// An action that lives in an action list (its parent in form files), with a category.
class TContainedAction : public TBasicAction {
    QEL_CLASS(TContainedAction, TBasicAction)
    explicit TContainedAction(TComponent* owner);
    ~TContainedAction() override;
    TCustomActionList* GetActionList() const { return FActionList; }
    void SetActionList(TCustomActionList* v);
    const std::string& GetCategory() const { return FCategory; }
    void SetCategory(const std::string& v);
    int GetIndex() const;
    void SetIndex(int v);
    // The list's OnExecute, then the application's, then OnExecute, then the focused control and the
    // active form that handle the action as a standard action.
    bool Execute() override;
    bool Update() override;
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* value) override;
    void ReadState(TReader* reader) override;

protected:
    friend class TCustomActionList;
    TCustomActionList* FActionList = nullptr;
    std::string FCategory;
};

class TCustomAction : public TContainedAction {
    QEL_CLASS(TCustomAction, TContainedAction)
    explicit TCustomAction(TComponent* owner);
    bool GetAutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool v);
    const std::string& GetCaption() const { return FCaption; }
    void SetCaption(const std::string& v);
    bool GetChecked() const { return FChecked; }
    // Checking an action of a group (GroupIndex > 0) unchecks the others of its list.
    void SetChecked(bool v);
    // Without an OnExecute handler the action disables itself (unless a target handles it).
    bool GetDisableIfNoHandler() const { return FDisableIfNoHandler; }
    void SetDisableIfNoHandler(bool v) { FDisableIfNoHandler = v; }
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool v);
    int GetGroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int v);
    int GetHelpContext() const { return FHelpContext; }
    void SetHelpContext(int v);
    const std::string& GetHint() const { return FHint; }
    void SetHint(const std::string& v);
    int GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v);
    TShortCut GetShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut v);
    int GetShortCutValue() const { return FShortCut; }
    void SetShortCutValue(int v) { SetShortCut(static_cast<TShortCut>(v)); }
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool v);
    // The images of the action's list.
    TCustomImageList* Images() const;
    // Updates, then (enabled) checks an AutoCheck action and runs it; false when nothing ran.
    bool Execute() override;
    void Assign(TPersistent* source) override;
    void SetOnExecute(TNotifyEvent v) override;

protected:
    bool FAutoCheck = false;
    std::string FCaption;
    bool FChecked = false;
    bool FDisableIfNoHandler = true;
    bool FEnabled = true;
    int FGroupIndex = 0;
    int FHelpContext = 0;
    std::string FHint;
    int FImageIndex = -1;
    TShortCut FShortCut = 0;
    bool FVisible = true;
    bool FChecking = false;
};

class TAction : public TCustomAction {
    QEL_CLASS(TAction, TCustomAction)
    using TCustomAction::TCustomAction;
};

// What every link of a TCustomAction passes on; descendants say which client properties follow the
// action (the "linked" ones are not stored in form files).
class TActionLink : public TBasicActionLink {
    QEL_CLASS(TActionLink, TBasicActionLink)
    using TBasicActionLink::TBasicActionLink;
    virtual bool IsCaptionLinked();
    virtual bool IsCheckedLinked();
    virtual bool IsEnabledLinked();
    virtual bool IsGroupIndexLinked();
    virtual bool IsHelpContextLinked();
    virtual bool IsHintLinked();
    virtual bool IsImageIndexLinked();
    virtual bool IsShortCutLinked();
    virtual bool IsVisibleLinked();
    virtual void SetAutoCheck(bool) {}
    virtual void SetCaption(const std::string&) {}
    virtual void SetChecked(bool) {}
    virtual void SetEnabled(bool) {}
    virtual void SetGroupIndex(int) {}
    virtual void SetHelpContext(int) {}
    virtual void SetHint(const std::string&) {}
    virtual void SetImageIndex(int) {}
    virtual void SetShortCut(TShortCut) {}
    virtual void SetVisible(bool) {}

protected:
    TCustomAction* CustomAction() const;
};

// Links a control: caption, enabled, hint, help context, visible and the click.
class TControlActionLink : public TActionLink {
    QEL_CLASS(TControlActionLink, TActionLink)
    explicit TControlActionLink(TObject* client = nullptr);
    TControl* Client() const { return FClient; }
    bool IsCaptionLinked() override;
    bool IsEnabledLinked() override;
    bool IsHelpContextLinked() override;
    bool IsHintLinked() override;
    bool IsVisibleLinked() override;
    bool IsOnExecuteLinked() override;
    void SetCaption(const std::string& v) override;
    void SetEnabled(bool v) override;
    void SetHelpContext(int v) override;
    void SetHint(const std::string& v) override;
    void SetVisible(bool v) override;
    void SetOnExecute(TNotifyEvent v) override;

protected:
    void AssignClient(TObject* client) override;
    TControl* FClient = nullptr;
};

// Links a menu item: every property of the action, and the click.
class TMenuActionLink : public TActionLink {
    QEL_CLASS(TMenuActionLink, TActionLink)
    explicit TMenuActionLink(TObject* client = nullptr);
    TMenuItem* Client() const { return FClient; }
    bool IsCaptionLinked() override;
    bool IsCheckedLinked() override;
    bool IsEnabledLinked() override;
    bool IsHelpContextLinked() override;
    bool IsHintLinked() override;
    bool IsGroupIndexLinked() override;
    bool IsImageIndexLinked() override;
    bool IsShortCutLinked() override;
    bool IsVisibleLinked() override;
    bool IsOnExecuteLinked() override;
    void SetAutoCheck(bool v) override;
    void SetCaption(const std::string& v) override;
    void SetChecked(bool v) override;
    void SetEnabled(bool v) override;
    void SetHelpContext(int v) override;
    void SetHint(const std::string& v) override;
    void SetImageIndex(int v) override;
    void SetShortCut(TShortCut v) override;
    void SetVisible(bool v) override;
    void SetOnExecute(TNotifyEvent v) override;

protected:
    void AssignClient(TObject* client) override;
    TMenuItem* FClient = nullptr;
};

QEL_ENUM(TActionListState, asNormal, asSuspended, asSuspendedEnabled)
using TActionEvent = TEvent<void(TBasicAction* Action, bool& Handled)>;

class TCustomActionList : public TComponent {
    QEL_CLASS(TCustomActionList, TComponent)
    explicit TCustomActionList(TComponent* owner);
    ~TCustomActionList() override;
    int ActionCount() const { return static_cast<int>(FActions.size()); }
    TContainedAction* Actions(int index) const;
    TCustomImageList* GetImages() const { return FImages; }
    void SetImages(TCustomImageList* v);
    // Suspended lists run no action and no update (asSuspendedEnabled also enables them all).
    TActionListState GetState() const { return FState; }
    void SetState(TActionListState v);
    // OnExecute / OnUpdate of the list; true when they handled the action.
    virtual bool ExecuteAction(TBasicAction* action);
    virtual bool UpdateAction(TBasicAction* action);
    // Runs the enabled, visible action whose shortcut matches a key (with the current modifiers).
    virtual bool IsShortCut(uint16_t key, TShiftState shift);
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    void SetChildOrder(TComponent* child, int order) override;

    QEL_EVENT(TActionEvent, OnExecute)
    QEL_EVENT(TActionEvent, OnUpdate)
    QEL_EVENT(TNotifyEvent, OnChange)

protected:
    friend class TContainedAction;
    void AddAction(TContainedAction* action);
    void RemoveAction(TContainedAction* action);
    void Change();
    void Notification(TComponent* component, TOperation operation) override;
    void ImageListChange(TObject* sender);
    std::vector<TContainedAction*> FActions;
    TCustomImageList* FImages = nullptr;
    std::unique_ptr<TChangeLink> FImageChangeLink;
    TActionListState FState = asNormal;
};

class TActionList : public TCustomActionList {
    QEL_CLASS(TActionList, TCustomActionList)
    using TCustomActionList::TCustomActionList;
};

// Runs the shortcuts of the action lists owned by the form around `control` (and, for an MDI child,
// by its frame); true when one ran.
bool IsActionShortCut(TControl* control, uint16_t key, intptr_t keyData);
// Updates, once each, the actions linked to the showing controls and menu items of the visible forms
// (the application does this when it idles).
void UpdateActionsOnIdle();
// Updates the actions linked to one form's controls and menus.
void UpdateFormActions(TCustomForm* form);

} // namespace qel
