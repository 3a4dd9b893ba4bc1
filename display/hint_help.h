#pragma once
// Hints and help texts kept in database tables and edited while the program runs.
//
//   auto* hints = new TqelDBHintManager(form);
//   hints->SetHintTable(hintTable);      // FORMCLASS, CONTROLNAME, SHORTHINT, LONGHINT
//   hints->SetShowHint(qshLong);         // opens the table (read-only)
//   hints->EditHints();                  // a stay-on-top editor follows the mouse from control to control
//
//   auto* help = new TqelDBHelpManager(form);
//   help->SetHelpTable(helpTable);       // FORMCLASS, HELPTEXT (rich text)
//   help->SetDefaultTopic("Main");       // shown for forms without help
//
// Both answer the application's events through the application events hub and reach their tables only
// through a dataset adapter. Lookups that fail (a table that cannot be opened or searched) read as "not
// found"; an explicit save or delete that fails cancels the pending record and reports the error.
#include <memory>
#include <string>

#include "adapters/dataset_adapter.h"
#include "foundation/base_forms.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/forms.h"
#include "platform/controls/menus.h"
#include "platform/controls/stdctrls.h"
#include "platform/data/dataset.h"
#include "text/rich_edit.h"

namespace qel {

QEL_ENUM(TqelShowHint, qshNone, qshShort, qshLong)

using TqelHintKeyEvent =
    TEvent<void(TObject* Sender, TControl* Control, std::string& FormClass, std::string& ControlName)>;
using TqelHelpKeyEvent = TEvent<void(TObject* Sender, std::string& HelpKey)>;

// The part of a hint before the first "|" (the whole text without one), and the part after it.
std::string QelShortHint(const std::string& hint);
std::string QelLongHint(const std::string& hint);

class TqelsfHintEditor;
class TqelsfHelpViewer;

// ---- hints ----------------------------------------------------------------------------------------

class TqelCustomDBHintManager : public TComponent {
    QEL_CLASS(TqelCustomDBHintManager, TComponent)
    explicit TqelCustomDBHintManager(TComponent* owner);
    ~TqelCustomDBHintManager() override;

    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool v);
    // The application's hint colour and pauses (read and written through).
    TColor GetHintColor() const;
    void SetHintColor(TColor v);
    int GetHintPause() const;
    void SetHintPause(int v);
    int GetHintShortPause() const;
    void SetHintShortPause(int v);
    int GetHintHidePause() const;
    void SetHintHidePause(int v);
    bool GetKeyFirstParentForm() const { return FKeyFirstParentForm; }
    void SetKeyFirstParentForm(bool v) { FKeyFirstParentForm = v; }
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    TqelShowHint GetShowHint() const { return FShowHint; }
    void SetShowHint(TqelShowHint v);
    QEL_EVENT(TqelHintKeyEvent, OnGetKey)
    QEL_EVENT(TNotifyEvent, OnHint)
    QEL_EVENT(TShowHintEvent, OnShowHint)

    // ---- storage, in this order (the base does nothing and finds nothing)
    virtual bool GetHint(TControl* control, const std::string& formClass, std::string& longHint,
                         std::string& shortHint, const std::string& controlName);
    virtual void SetHint(TControl* control, const std::string& formClass, const std::string& longHint,
                         const std::string& shortHint, const std::string& controlName);
    virtual void DeleteHint(TControl* control, const std::string& formClass, const std::string& controlName);
    virtual void SetTableActive(bool active, bool readOnly);
    virtual bool CanSearch();
    // Enters edit mode: writable table, the editor shown (nothing when the table stays read-only).
    virtual void EditHints();
    // Leaves edit mode (the editor was closed).
    virtual void EditorClosed();

    // The control's Hint := `hint`, and the table row written (used by the editor). A failure of the
    // table is raised.
    void SaveHint(TControl* control, const std::string& hint);
    // The control's Hint := empty, and its row deleted. A failure of the table is raised.
    void RemoveHint(TControl* control);
    // The key of a control: the key form's class name and the control's name, after OnGetKey.
    void GetKey(TControl* control, std::string& formClass, std::string& controlName);

    TqelsfHintEditor* Editor() const { return FEditor; }
    bool Editing() const { return FEditing; }

    // The hub's subscribers (public so tests can drive them as the application does).
    void AppHint(TObject* sender);
    void AppShowHint(std::string& hintStr, bool& canShow, THintInfo& hintInfo);

protected:
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;
    void FreeEditor();
    void ApplyTableState();
    // Guarded calls: a failure reads as "not found" or does nothing.
    bool SafeCanSearch();
    bool SafeGetHint(TControl* control, const std::string& formClass, std::string& longHint,
                     std::string& shortHint, const std::string& controlName);
    void SafeSetTableActive(bool active, bool readOnly);

    TqelsfHintEditor* FEditor = nullptr;
    bool FEditing = false;
    bool FEnabled = true;
    bool FKeyFirstParentForm = true;
    bool FReadOnly = true;
    TqelShowHint FShowHint = qshNone;
};

class TqelDBHintManager : public TqelCustomDBHintManager {
    QEL_CLASS(TqelDBHintManager, TqelCustomDBHintManager)
    explicit TqelDBHintManager(TComponent* owner);
    ~TqelDBHintManager() override;

    TDataSet* GetHintTable() const { return FHintTable; }
    // Setting null also turns Enabled off.
    void SetHintTable(TDataSet* v);
    TqelDatasetAdapter* Adapter() const { return FAdapter.get(); }

    bool GetHint(TControl* control, const std::string& formClass, std::string& longHint,
                 std::string& shortHint, const std::string& controlName) override;
    void SetHint(TControl* control, const std::string& formClass, const std::string& longHint,
                 const std::string& shortHint, const std::string& controlName) override;
    void DeleteHint(TControl* control, const std::string& formClass, const std::string& controlName) override;
    void SetTableActive(bool active, bool readOnly) override;
    bool CanSearch() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    bool FindRow(const std::string& formClass, const std::string& controlName);

    TDataSet* FHintTable = nullptr;
    std::unique_ptr<TqelDatasetAdapter> FAdapter;
};

// ---- help -----------------------------------------------------------------------------------------

class TqelCustomDBHelpManager : public TComponent {
    QEL_CLASS(TqelCustomDBHelpManager, TComponent)
    explicit TqelCustomDBHelpManager(TComponent* owner);
    ~TqelCustomDBHelpManager() override;

    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool v);
    bool GetKeyFirstParentForm() const { return FKeyFirstParentForm; }
    void SetKeyFirstParentForm(bool v) { FKeyFirstParentForm = v; }
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    std::string GetDefaultTopic() const { return FDefaultTopic; }
    void SetDefaultTopic(const std::string& v) { FDefaultTopic = v; }
    std::string GetTemplate() const { return FTemplate; }
    void SetTemplate(const std::string& v) { FTemplate = v; }
    QEL_EVENT(TqelHelpKeyEvent, OnGetKey)
    TNotifyEvent GetOnShowForm() const { return FOnShowForm; }
    void SetOnShowForm(TNotifyEvent e);
    TCloseEvent GetOnCloseForm() const { return FOnCloseForm; }
    void SetOnCloseForm(TCloseEvent e);

    // ---- storage, in this order (the base does nothing and finds nothing)
    virtual bool GetHelp(const std::string& key, std::string& text);
    virtual void SetHelp(const std::string& key, const std::string& text);
    virtual void DeleteHelp(const std::string& key);
    virtual void SetTableActive(bool active, bool readOnly);
    virtual bool CanSearch();
    virtual void ViewerClosed();
    // Opens the viewer on `key` in edit mode (the table becomes writable).
    virtual void EditHelp(TControl* form, const std::string& key);
    // Shows `text` in the viewer, titled by `control` (or the key without one).
    virtual void ShowHelp(TControl* control, const std::string& key, bool readOnly, const std::string& text);

    TqelsfHelpViewer* Viewer() const { return FViewer; }
    // The form whose class gives the help key for the current focus (nullptr: none).
    TCustomForm* KeyForm() const;

    void AppHelp(uint16_t command, intptr_t data, bool& callHelp, bool& result);

protected:
    friend class TqelsfHelpViewer;
    void Loaded() override;
    void FreeViewer();
    bool SafeGetHelp(const std::string& key, std::string& text);
    void SafeSetTableActive(bool active, bool readOnly);

    TqelsfHelpViewer* FViewer = nullptr;
    bool FEnabled = true;
    bool FKeyFirstParentForm = true;
    bool FReadOnly = true;
    std::string FDefaultTopic;
    std::string FTemplate;
    TNotifyEvent FOnShowForm;
    TCloseEvent FOnCloseForm;
};

class TqelDBHelpManager : public TqelCustomDBHelpManager {
    QEL_CLASS(TqelDBHelpManager, TqelCustomDBHelpManager)
    explicit TqelDBHelpManager(TComponent* owner);
    ~TqelDBHelpManager() override;

    TDataSet* GetHelpTable() const { return FHelpTable; }
    // Setting null also turns Enabled off.
    void SetHelpTable(TDataSet* v);
    TqelDatasetAdapter* Adapter() const { return FAdapter.get(); }

    bool GetHelp(const std::string& key, std::string& text) override;
    void SetHelp(const std::string& key, const std::string& text) override;
    void DeleteHelp(const std::string& key) override;
    void SetTableActive(bool active, bool readOnly) override;
    bool CanSearch() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    bool FindRow(const std::string& key);

    TDataSet* FHelpTable = nullptr;
    std::unique_ptr<TqelDatasetAdapter> FAdapter;
};

// ---- the hint editor ------------------------------------------------------------------------------

class TqelsfHintEditor : public TqelForm {
    QEL_CLASS(TqelsfHintEditor, TqelForm)
    // Raises Exception "Hint Manager expected as owner" unless `owner` is a hint manager.
    explicit TqelsfHintEditor(TComponent* owner);

    // Takes the control whose hints are edited (nullptr: none).
    void SetControl(TControl* control);
    TControl* GetControl() const { return FControl; }
    void SaveClick(TObject* sender);
    void DeleteClick(TObject* sender);

    TEdit* edtShort = nullptr;
    TMemo* memLong = nullptr;
    TButton* btnSave = nullptr;
    TButton* btnDelete = nullptr;
    TLabel* lblShort = nullptr;
    TLabel* lblLong = nullptr;
    TLabel* lblInfo = nullptr;
    TCheckBox* chkTrack = nullptr;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void DoShow() override;
    void DoClose(TCloseAction& action) override;
    void Resize() override;
    TqelCustomDBHintManager* FManager = nullptr;
    TControl* FControl = nullptr;
};

// ---- the help viewer ------------------------------------------------------------------------------

class TqelsfHelpViewer : public TqelForm {
    QEL_CLASS(TqelsfHelpViewer, TqelForm)
    // Raises Exception "Help Manager expected as owner" unless `owner` is a help manager.
    explicit TqelsfHelpViewer(TComponent* owner);

    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    // Shows `text` for `control` (or `key` without one); an empty editable text starts from the
    // manager's template when that file exists.
    void Load(TControl* control, const std::string& key, const std::string& text);
    // The key the viewer saves under: the remembered control's class name, or the remembered key.
    std::string SaveKey();
    void SaveClick(TObject* sender);
    void DeleteClick(TObject* sender);
    void CloseClick(TObject* sender);
    void KeepOnTopClick(TObject* sender);

    TqelRichEdit* rchHelp = nullptr;
    TPanel* pnlBottom = nullptr;
    TButton* btnSave = nullptr;
    TButton* btnDelete = nullptr;
    TButton* btnClose = nullptr;
    TMainMenu* mnuMain = nullptr;
    TMenuItem* mnuOptions = nullptr;
    TMenuItem* miKeepOnTop = nullptr;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void DoShow() override;
    void DoClose(TCloseAction& action) override;
    TqelCustomDBHelpManager* FManager = nullptr;
    TControl* FControl = nullptr;
    std::string FKey;
    bool FReadOnly = true;
};

} // namespace qel
