// Actions and action lists: linked controls and menu items follow the action, clicks and shortcuts
// run it, OnUpdate runs when the application idles, standard-action targets, form files; and F1 help
// through the help contexts of the focused control, its parents and its form.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/controls/actions.h"
#include "platform/core/filer.h"
#include "platform/core/resources.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// Records what the action's handlers do. Execute counts runs and notes the component that started
// the run (the action's ActionComponent). Update counts idle updates and sets the action's Enabled
// from EnableOnUpdate, which lets a test decide what the next update does.
struct TActionLog {
    int Executed = 0;
    int Updated = 0;
    TComponent* LastComponent = nullptr;
    bool EnableOnUpdate = true;
    TAction* Action = nullptr;
    void Execute(TObject*) {
        ++Executed;
        // Action is checked because a test frees the action and then clears this pointer.
        LastComponent = Action ? Action->ActionComponent() : nullptr;
    }
    void Update(TObject*) {
        ++Updated;
        Action->SetEnabled(EnableOnUpdate);
    }
};

// One form with an action list and one action, SaveAction (caption, hint, Ctrl+S, help context
// 40). The action is linked to a button, a check box and a File > Save menu item, and an edit is
// there to hold the focus. Scope is held by reference, so the scope must outlive the fixture.
struct TActionFixture {
    ControlsTestScope& Scope;
    TForm* Form;
    TActionList* List;
    TAction* Save;
    TButton* Button;
    TCheckBox* Check;
    TMainMenu* Menu;
    TMenuItem* FileItem;
    TMenuItem* SaveItem;
    TEdit* Edit;
    TActionLog Log;

    explicit TActionFixture(ControlsTestScope& scope) : Scope(scope) {
        Form = scope.NewForm();
        List = new TActionList(Form);
        List->SetName("ActionList1");
        Save = new TAction(Form);
        Save->SetName("SaveAction");
        // The form owns Save, but Save belongs to List. The two are kept apart, so freeing the
        // list later leaves its actions alive.
        Save->SetActionList(List);
        Save->SetCaption("&Save");
        Save->SetHint("Saves the file");
        Save->SetShortCut(ShortCut('S', {ssCtrl}));
        Save->SetHelpContext(40);
        // This is set before any handler can run, because Execute reads ActionComponent through
        // it.
        Log.Action = Save;
        Save->SetOnExecute(TNotifyEvent(&Log, &TActionLog::Execute));
        Button = scope.Make<TButton>(Form, "Button1", {10, 10, 90, 35});
        Check = scope.Make<TCheckBox>(Form, "Check1", {10, 40, 150, 60});
        Edit = scope.Make<TEdit>(Form, "Edit1", {10, 70, 150, 91});
        Menu = new TMainMenu(Form);
        FileItem = new TMenuItem(Form);
        FileItem->SetCaption("&File");
        Menu->GetItems()->Add(FileItem);
        SaveItem = new TMenuItem(Form);
        FileItem->Add(SaveItem);
        Form->SetMenu(Menu);
        // The links are made last, after the action's properties are set, so each client copies
        // the final values when it is linked.
        Button->SetAction(Save);
        Check->SetAction(Save);
        SaveItem->SetAction(Save);
    }
};

TEST(Actions, EveryLinkedControlAndMenuItemFollowsTheAction) {
    ControlsTestScope scope;
    TActionFixture f(scope);
    // Linking takes the action's properties.
    for (TControl* c : {static_cast<TControl*>(f.Button), static_cast<TControl*>(f.Check)}) {
        EXPECT_EQ(c->GetCaption(), "&Save");
        EXPECT_EQ(c->GetHint(), "Saves the file");
        EXPECT_EQ(c->GetHelpContext(), 40);
        EXPECT_EQ(c->GetAction(), f.Save);
    }
    EXPECT_EQ(f.SaveItem->GetCaption(), "&Save");
    EXPECT_EQ(f.SaveItem->GetShortCut(), ShortCut('S', {ssCtrl}));
    struct Change {
        const char* what;
        std::function<void()> set;
        std::function<bool()> followed;
    };
    // The rows run in order, and each starts from the state the one before left behind. "enabled
    // again" and "visible again" undo the row above them. Each row checks only the clients that
    // show that property.
    const std::vector<Change> changes = {
        {"caption", [&] { f.Save->SetCaption("Save &as"); },
         [&] {
             return f.Button->GetCaption() == "Save &as" && f.Check->GetCaption() == "Save &as" &&
                    f.SaveItem->GetCaption() == "Save &as";
         }},
        {"enabled", [&] { f.Save->SetEnabled(false); },
         [&] { return !f.Button->GetEnabled() && !f.Check->GetEnabled() && !f.SaveItem->GetEnabled(); }},
        {"enabled again", [&] { f.Save->SetEnabled(true); },
         [&] { return f.Button->GetEnabled() && f.Check->GetEnabled() && f.SaveItem->GetEnabled(); }},
        {"checked", [&] { f.Save->SetChecked(true); }, [&] { return f.SaveItem->GetChecked(); }},
        {"hint", [&] { f.Save->SetHint("Other"); },
         [&] { return f.Button->GetHint() == "Other" && f.SaveItem->GetHint() == "Other"; }},
        {"image index", [&] { f.Save->SetImageIndex(3); }, [&] { return f.SaveItem->GetImageIndex() == 3; }},
        {"shortcut", [&] { f.Save->SetShortCut(ShortCut(VK_F2, {})); },
         [&] { return f.SaveItem->GetShortCut() == ShortCut(VK_F2, {}); }},
        {"help context", [&] { f.Save->SetHelpContext(41); },
         [&] {
             return f.Button->GetHelpContext() == 41 && f.Check->GetHelpContext() == 41 &&
                    f.SaveItem->GetHelpContext() == 41;
         }},
        {"visible", [&] { f.Save->SetVisible(false); },
         [&] { return !f.Button->GetVisible() && !f.Check->GetVisible() && !f.SaveItem->GetVisible(); }},
        {"visible again", [&] { f.Save->SetVisible(true); },
         [&] { return f.Button->GetVisible() && f.SaveItem->GetVisible(); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.set();
        EXPECT_TRUE(c.followed());
    }
    // A client given a value of its own keeps it (and stores it): the property is no longer linked.
    f.Button->SetCaption("Mine");
    // Button now has a caption of its own, so only Check takes the action's caption when it is set
    // back.
    f.Save->SetCaption("&Save");
    EXPECT_EQ(f.Button->GetCaption(), "Mine");
    EXPECT_EQ(f.Check->GetCaption(), "&Save");
    // Only the unlinked caption counts as stored; a linked one is left out of the form file.
    EXPECT_TRUE(f.Button->IsCaptionStored());
    EXPECT_FALSE(f.Check->IsCaptionStored());
}

TEST(Actions, ClicksAndShortcutsRunTheActionOnlyWhileItIsEnabled) {
    ControlsTestScope scope;
    TActionFixture f(scope);
    f.Form->Show();
    scope.ProcessMessages();
    f.Edit->SetFocus();
    struct Step {
        const char* what;
        std::function<void()> act;
        bool enabled;
        int executed;          // total afterwards
        TComponent* component; // ActionComponent while it ran
    };
    const std::vector<Step> steps = {
        {"button click", [&] { scope.ClickControl(f.Button, 10, 10); }, true, 1, f.Button},
        {"menu item", [&] { f.SaveItem->Click(); }, true, 2, f.SaveItem},
        {"shortcut from the edit", [&] { scope.PressKey('S', {ssCtrl}); }, true, 3, nullptr},
        {"disabled: button", [&] { scope.ClickControl(f.Button, 10, 10); }, false, 3, nullptr},
        {"disabled: menu item", [&] { f.SaveItem->Click(); }, false, 3, nullptr},
        {"disabled: shortcut", [&] { scope.PressKey('S', {ssCtrl}); }, false, 3, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        f.Log.EnableOnUpdate = s.enabled;
        f.Save->SetEnabled(s.enabled);
        // Clearing this first stops a value left from the step before from passing the check.
        f.Log.LastComponent = nullptr;
        s.act();
        scope.ProcessMessages();
        EXPECT_EQ(f.Log.Executed, s.executed);
        if (s.component) {
            EXPECT_EQ(f.Log.LastComponent, s.component);
        }
    }
    // The focus stayed in the edit: the shortcut did not type an 's'.
    EXPECT_EQ(f.Edit->GetText(), "Edit1");
    // A control with an OnClick of its own runs that instead.
    f.Log.EnableOnUpdate = true;
    f.Save->SetEnabled(true);
    int own = 0;
    // The button's own OnClick runs in place of the action, so Executed stays at 3.
    f.Button->SetOnClick(TNotifyEvent([&](TObject*) { ++own; }));
    scope.ClickControl(f.Button, 10, 10);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(f.Log.Executed, 3);
}

TEST(Actions, OnUpdateRunsWhenTheApplicationIdlesAndDisablesTheClients) {
    ControlsTestScope scope;
    TActionFixture f(scope);
    f.Save->SetOnUpdate(TNotifyEvent(&f.Log, &TActionLog::Update));
    f.Form->Show();
    scope.ProcessMessages();
    // Showing the form and pumping messages already brought at least one idle update.
    EXPECT_GT(f.Log.Updated, 0);
    int before = f.Log.Updated;
    f.Log.EnableOnUpdate = false;
    Application->ProcessMessages(); // one idle pass: one update of the action, for all its clients
    EXPECT_EQ(f.Log.Updated, before + 1);
    // A single OnUpdate that disables the action disables every linked client.
    EXPECT_FALSE(f.Button->GetEnabled());
    EXPECT_FALSE(f.SaveItem->GetEnabled());
    f.Log.EnableOnUpdate = true;
    Application->ProcessMessages();
    EXPECT_TRUE(f.Button->GetEnabled());
    // Hidden forms do not update their actions.
    f.Form->Hide();
    before = f.Log.Updated;
    Application->ProcessMessages();
    // Once the form is hidden, an idle pass calls OnUpdate no more.
    EXPECT_EQ(f.Log.Updated, before);
}

TEST(Actions, ListHandlersSuspensionGroupsAndFreeing) {
    ControlsTestScope scope;
    TActionFixture f(scope);
    std::vector<TBasicAction*> listSaw;
    bool handle = true;
    // The list's OnExecute sees each action of the list first. Setting handled to true stops the
    // action's own OnExecute from running.
    f.List->SetOnExecute(TActionEvent([&](TBasicAction* a, bool& handled) {
        listSaw.push_back(a);
        handled = handle;
    }));
    // Execute returns true when the list's handler took the action.
    EXPECT_TRUE(f.Save->Execute());
    EXPECT_EQ(listSaw.size(), 1u);
    EXPECT_EQ(f.Log.Executed, 0); // the list handled it
    handle = false;
    f.Save->Execute();
    EXPECT_EQ(f.Log.Executed, 1);
    f.List->SetState(asSuspended);
    // While the list is suspended, Execute returns false and neither handler runs.
    EXPECT_FALSE(f.Save->Execute());
    EXPECT_EQ(f.Log.Executed, 1);
    f.List->SetState(asNormal);
    // AutoCheck actions of one group: one checked at a time, through their menu items too.
    auto* a = new TAction(f.Form);
    auto* b = new TAction(f.Form);
    for (TAction* x : {a, b}) {
        x->SetActionList(f.List);
        x->SetAutoCheck(true);
        x->SetGroupIndex(1);
    }
    auto* itemA = new TMenuItem(f.Form);
    f.FileItem->Add(itemA);
    itemA->SetAction(a);
    // With AutoCheck, each Execute toggles Checked. Actions that share a GroupIndex uncheck each
    // other, and their menu items follow.
    a->Execute();
    EXPECT_TRUE(a->GetChecked());
    EXPECT_TRUE(itemA->GetChecked());
    b->Execute();
    EXPECT_TRUE(b->GetChecked());
    EXPECT_FALSE(a->GetChecked());
    EXPECT_FALSE(itemA->GetChecked());
    // Save plus a and b make three.
    EXPECT_EQ(f.List->ActionCount(), 3);
    // Freeing an action leaves its clients unlinked, and working.
    delete f.Save;
    // Cleared because Log.Execute would otherwise read the freed action.
    f.Log.Action = nullptr;
    EXPECT_EQ(f.List->ActionCount(), 2);
    EXPECT_EQ(f.Button->GetAction(), nullptr);
    EXPECT_EQ(f.SaveItem->GetAction(), nullptr);
    // Clicking clients whose action was freed must still work.
    f.Button->Click();
    f.SaveItem->Click();
    delete f.List;
    // a is still alive (the form owns it) but no longer belongs to a list.
    EXPECT_EQ(a->GetActionList(), nullptr);
}

// A standard action: works on the focused edit, whatever control that is.
class TClearEditAction : public TAction {
    // A standard action: HandlesTarget accepts any TCustomEdit, UpdateTarget enables the action
    // when the edit has text, and ExecuteTarget clears it. The static casts depend on a target
    // having passed HandlesTarget first.
    QEL_CLASS(TClearEditAction, TAction)
    using TAction::TAction;
    bool HandlesTarget(TObject* target) override { return dynamic_cast<TCustomEdit*>(target) != nullptr; }
    void UpdateTarget(TObject* target) override {
        SetEnabled(!static_cast<TCustomEdit*>(target)->GetText().empty());
    }
    void ExecuteTarget(TObject* target) override { static_cast<TCustomEdit*>(target)->Clear(); }
};
QEL_IMPLEMENT_CLASS(TClearEditAction)

TEST(Actions, StandardActionsWorkOnTheFocusedControl) {
    ControlsTestScope scope;
    TActionFixture f(scope);
    auto* clear = new TClearEditAction(f.Form);
    clear->SetActionList(f.List);
    auto* other = scope.Make<TEdit>(f.Form, "Edit2", {10, 100, 150, 121});
    f.Edit->SetText("one");
    other->SetText("two");
    f.Form->Show();
    scope.ProcessMessages();
    other->SetFocus();
    // Update returns true because the focused edit was handled. Enabled is true because "two" is
    // not empty.
    EXPECT_TRUE(clear->Update());
    EXPECT_TRUE(clear->GetEnabled());
    EXPECT_TRUE(clear->Execute());
    // Only the focused edit is cleared; the other keeps "one".
    EXPECT_EQ(other->GetText(), "");
    EXPECT_EQ(f.Edit->GetText(), "one");
    clear->Update();
    EXPECT_FALSE(clear->GetEnabled());
    // Nothing that handles it: not run.
    f.Button->SetFocus();
    // A button is not a TCustomEdit, so nothing takes the action and Execute returns false.
    EXPECT_FALSE(clear->Execute());
}

// A form class whose SaveExecute is registered by name, so "OnExecute = SaveExecute" in the form
// text can bind to it.
class TActionsForm : public TForm {
    QEL_CLASS(TActionsForm, TForm)
    using TForm::TForm;
    int Saves = 0;
    void SaveExecute(TObject*) { ++Saves; }
};
QEL_IMPLEMENT_CLASS(TActionsForm, [](auto& c) { c.Method("SaveExecute", &TActionsForm::SaveExecute); })

constexpr const char* kActionsForm = R"(object ActionsForm: TActionsForm
  Left = 100
  Top = 100
  Width = 300
  Height = 200
  Caption = 'Actions'
  Menu = MainMenu1
  object Button1: TButton
    Left = 8
    Top = 8
    Width = 75
    Height = 25
    Action = SaveAction
    TabOrder = 0
  end
  object Button2: TButton
    Left = 8
    Top = 40
    Width = 75
    Height = 25
    Action = SaveAction
    Caption = 'Own'
    TabOrder = 1
  end
  object ActionList1: TActionList
    object SaveAction: TAction
      Category = 'File'
      Caption = '&Save'
      Hint = 'Save it'
      ShortCut = 16467
      OnExecute = SaveExecute
    end
  end
  object MainMenu1: TMainMenu
    Left = 200
    Top = 40
    object File1: TMenuItem
      Caption = '&File'
      object Save1: TMenuItem
        Action = SaveAction
      end
    end
  end
end
)";

TEST(ActionsFormFile, LinksStreamByNameAndLinkedValuesAreNotStored) {
    ControlsTestScope scope;
    // The form text is registered as a resource under TACTIONSFORM, which the TActionsForm created
    // next reads.
    RegisterResourceCopy("TACTIONSFORM", kFormResourceType, kActionsForm, "actions.qfm");
    auto* form = CreateComponent<TActionsForm>(Application);
    scope.Track(form);
    auto* b1 = dynamic_cast<TButton*>(form->FindComponent("Button1"));
    auto* b2 = dynamic_cast<TButton*>(form->FindComponent("Button2"));
    auto* item = dynamic_cast<TMenuItem*>(form->FindComponent("Save1"));
    auto* action = dynamic_cast<TAction*>(form->FindComponent("SaveAction"));
    ASSERT_TRUE(b1 && b2 && item && action);
    EXPECT_EQ(action->GetCategory(), "File");
    EXPECT_EQ(b1->GetAction(), action);
    EXPECT_EQ(b1->GetCaption(), "&Save");
    EXPECT_EQ(b2->GetCaption(), "Own");
    EXPECT_EQ(item->GetCaption(), "&Save");
    EXPECT_EQ(item->GetShortCut(), 16467);
    form->Show();
    scope.ProcessMessages();
    b1->SetFocus();
    scope.PressKey('S', {ssCtrl});
    scope.ClickControl(b2, 5, 5);
    item->Click();
    // A shortcut, a click on Button2 (still linked despite its own caption) and the menu item each
    // reach SaveExecute through the action: three saves.
    EXPECT_EQ(form->Saves, 3);
    std::string text = WriteComponent(form);
    size_t b1At = text.find("object Button1"), b2At = text.find("object Button2");
    ASSERT_NE(b1At, std::string::npos);
    // The text from Button1's header up to Button2's header is Button1's block.
    std::string b1Text = text.substr(b1At, b2At - b1At);
    EXPECT_NE(b1Text.find("Action = SaveAction"), std::string::npos);
    // Button1's linked caption and click handler are not written; only its Action link is.
    EXPECT_EQ(b1Text.find("Caption"), std::string::npos);
    EXPECT_EQ(b1Text.find("OnClick"), std::string::npos);
    EXPECT_NE(text.find("Caption = 'Own'"), std::string::npos);
    UnregisterResource("TACTIONSFORM", kFormResourceType);
    // The old registration is dropped and the written text is registered in its place, so the copy
    // is built from what was written.
    RegisterResourceCopy("TACTIONSFORM", kFormResourceType, text, "actions_written.qfm");
    auto* copy = CreateComponent<TActionsForm>(Application);
    scope.Track(copy);
    // The same text but for the second instance's name.
    std::string again = WriteComponent(copy);
    // Both texts are compared from the first line break on, because the first line names the
    // instance.
    EXPECT_EQ(again.substr(again.find('\n')), text.substr(text.find('\n')));
    UnregisterResource("TACTIONSFORM", kFormResourceType);
}

TEST(Help, F1AsksForTheContextOfTheFocusedControlItsParentsOrItsForm) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* panel = scope.Make<TPanel>(form, "Panel1", {10, 10, 300, 200});
    auto* edit = scope.Make<TEdit>(panel, "Edit1", {10, 10, 150, 31});
    std::vector<intptr_t> asked;
    // Records the context asked for. Setting callHelp to false keeps any help system from being
    // called, and result reports the request as handled.
    Application->SetOnHelp(THelpEvent([&](uint16_t cmd, intptr_t data, bool& callHelp, bool& result) {
        EXPECT_EQ(cmd, HELP_CONTEXT);
        asked.push_back(data);
        callHelp = false;
        result = true;
    }));
    form->Show();
    scope.ProcessMessages();
    edit->SetFocus();
    struct Case {
        int editCtx, panelCtx, formCtx;
        std::vector<intptr_t> asked;
    };
    // The nearest nonzero context wins: the edit's, then the panel's, then the form's. When all
    // are zero, nothing is asked.
    const Case cases[] = {
        {12, 20, 30, {12}},
        {0, 20, 30, {20}},
        {0, 0, 30, {30}},
        {0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.editCtx) + "/" + std::to_string(c.panelCtx) + "/" +
                     std::to_string(c.formCtx));
        edit->SetHelpContext(c.editCtx);
        panel->SetHelpContext(c.panelCtx);
        form->SetHelpContext(c.formCtx);
        asked.clear();
        scope.PressKey(VK_F1);
        EXPECT_EQ(asked, c.asked);
    }
    // F1 with a modifier is not help; an OnKeyDown that eats F1 keeps it.
    form->SetHelpContext(30);
    asked.clear();
    scope.PressKey(VK_F1, {ssShift});
    EXPECT_TRUE(asked.empty());
    edit->SetOnKeyDown(TKeyEvent([](TObject*, uint16_t& key, TShiftState) {
        // Setting the key to 0 swallows F1 before it turns into a help request.
        if (key == VK_F1) key = 0;
    }));
    scope.PressKey(VK_F1);
    EXPECT_TRUE(asked.empty());
    // Cleared so that later tests cannot call a handler whose captured locals are gone.
    Application->SetOnHelp(nullptr);
}

} // namespace
} // namespace qel
