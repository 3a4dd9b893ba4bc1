#pragma once
// Popup editors for the memo and graphic fields of a dataset, and the navigation button that opens them
// on the field the user is working in.
//
//   TForm* f = EditMemoField(owner, dataset, dataset->FieldByName("Notes"), 0, false, pfsNormal);
//   auto* blob = new TqelnpBlobEdit(form);
//   blob->SetParent(navToolbar);          // enabled for memo and graphic fields of the toolbar's dataset
//
// Both editors are forms of their own (created through the form factory, so a program can substitute
// its own class). They free themselves when closed; their owner frees an open editor with itself. Every
// command of an editor is numbered; the number is reported through OnCommand after the command ran.
#include <string>
#include <vector>

#include "display/popup_editors.h"
#include "foundation/base_forms.h"
#include "navigation/nav_buttons.h"
#include "platform/controls/commdlg.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/menus.h"
#include "platform/dbcontrols/dbctrls.h"

namespace qel {

using TqelFieldCheckEnabledEvent = TEvent<void(TObject* Sender, TField* Field, bool& Enable)>;
using TqelnpFieldEvent = TEvent<void(TObject* Sender, TField* Field)>;
using TqelEditorCommandEvent = TEvent<void(TObject* Sender, int Command)>;

// One command of an editor: its number, menu caption and shortcut, toolbar hint, and whether it
// changes the field (disabled when the editor is read-only).
struct TqelEditorCommand {
    int Number;
    const char* Caption;
    TShortCut ShortCut;
    const char* Hint;
    bool Modifies;
};

// What the two editors share: the bottom panel with OK and Help, the scrolled toolbar strip, the popup
// menu and the data source.
class TqelafFieldEditForm : public TqelApplicationForm {
    QEL_CLASS(TqelafFieldEditForm, TqelApplicationForm)
    explicit TqelafFieldEditForm(TComponent* owner);
    ~TqelafFieldEditForm() override;

    TDataSource* DataSource() const { return FDataSource; }
    TPanel* BottomPanel() const { return pnlBottom; }
    TButton* OkButton() const { return btnOK; }
    TButton* HelpButton() const { return btnHelp; }
    TPanel* ToolbarPanel() const { return pnlToolbar; }
    TPanel* Strip() const { return pnlStrip; }
    TSpeedButton* ScrollLeftButton() const { return btnScrollLeft; }
    TSpeedButton* ScrollRightButton() const { return btnScrollRight; }
    TPopupMenu* Menu() const { return FMenu; }
    int ScrollPosition() const { return FScrollPos; }

    // Runs command `number` (as its menu item and toolbar button do); false when it is unknown or
    // disabled.
    bool RunCommand(int number);
    bool CommandEnabled(int number) const;
    TMenuItem* CommandItem(int number) const;
    TSpeedButton* CommandButton(int number) const;
    // Disables the commands that change the field.
    virtual void SetEditorReadOnly(bool value);
    bool EditorReadOnly() const { return FReadOnly; }
    virtual void BindField(TDataSet* dataset, const std::string& fieldName) = 0;
    // Lays out the toolbar strip for the panel's width.
    void LayoutToolbar();
    void ScrollStrip(int delta);

    QEL_EVENT(TqelEditorCommandEvent, OnCommand)

protected:
    void BuildCommands(const std::vector<TqelEditorCommand>& commands);
    virtual void ExecuteCommand(int number) = 0;
    virtual int StripFullWidth() const = 0;
    virtual int StripThreshold() const = 0;
    void DoClose(TCloseAction& action) override;
    void DoShow() override;
    void Resize() override;

    TDataSource* FDataSource = nullptr;
    TPanel* pnlBottom = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnHelp = nullptr;
    TPanel* pnlToolbar = nullptr;
    TPanel* pnlStrip = nullptr;
    TSpeedButton* btnScrollLeft = nullptr;
    TSpeedButton* btnScrollRight = nullptr;
    TPopupMenu* FMenu = nullptr;
    std::vector<TqelEditorCommand> FCommands;
    std::vector<TMenuItem*> FItems;
    std::vector<TSpeedButton*> FButtons;
    int FScrollPos = 0;
    bool FReadOnly = false;
};

class TqelafMemoFieldEdit : public TqelafFieldEditForm {
    QEL_CLASS(TqelafMemoFieldEdit, TqelafFieldEditForm)
    explicit TqelafMemoFieldEdit(TComponent* owner);
    ~TqelafMemoFieldEdit() override;
    static const std::vector<TqelEditorCommand>& Commands();

    TDBMemo* Memo() const { return FMemo; }
    void BindField(TDataSet* dataset, const std::string& fieldName) override;
    void SetEditorReadOnly(bool value) override;
    bool MemoModified() const { return FModified; }

    // The memo search: selects the first occurrence of `text` at or after `start`; false when none.
    bool SearchMemo(const std::string& text, int start, bool matchCase);
    // What the find, find-next, replace and replace-all actions of the search dialogs do.
    bool FindText(const std::string& text, bool matchCase);
    bool FindAgain();
    bool ReplaceText(const std::string& text, const std::string& replacement, bool matchCase);
    int ReplaceAllText(const std::string& text, const std::string& replacement, bool matchCase);
    // Scrolls so that the selection's line stands in the middle of the memo.
    void CentreSelection();
    bool LastMatched() const { return FMatched; }

    QEL_EVENT(TNotifyEvent, OnMemoChange)

protected:
    void ExecuteCommand(int number) override;
    int StripFullWidth() const override { return 425; }
    int StripThreshold() const override { return 452; }
    void MemoChange(TObject* sender);
    // Undo is offered while the memo can undo (never when read-only).
    void UpdateUndo();
    // Puts the record in edit state before the editor changes the text; false when it may not.
    bool BeginMemoEdit();
    void FindDialogFind(TObject* sender);
    void ReplaceDialogReplace(TObject* sender);

    TDBMemo* FMemo = nullptr;
    TOpenDialog* FOpenDialog = nullptr;
    TSaveDialog* FSaveDialog = nullptr;
    TFindDialog* FFindDialog = nullptr;
    TReplaceDialog* FReplaceDialog = nullptr;
    std::string FSearchText;
    bool FMatched = false;
    bool FMatchCase = false;
    bool FModified = false;
};

class TqelafGraphicFieldEdit : public TqelafFieldEditForm {
    QEL_CLASS(TqelafGraphicFieldEdit, TqelafFieldEditForm)
    explicit TqelafGraphicFieldEdit(TComponent* owner);
    ~TqelafGraphicFieldEdit() override;
    static const std::vector<TqelEditorCommand>& Commands();
    static constexpr int MaxZoom = 1600;

    TDBImage* Image() const { return FImage; }
    TPanel* ImagePanel() const { return pnlImage; }
    void BindField(TDataSet* dataset, const std::string& fieldName) override;
    // Image size = picture size x percent / 100, centred in the panel; the percent is clamped to
    // [1, MaxZoom].
    void Zoom(int percent);
    int ZoomPercent() const { return FZoom; }
    // Larger (x 120 / 100) or smaller (x 100 / 120), kept centred on the old centre.
    void Scale(bool larger);
    void StretchImage();
    // Loads a picture file into the field; a file no codec reads raises and leaves the field as it was.
    void LoadPictureFile(const std::string& fileName);
    // The save dialog's filter for the picture now shown.
    std::string SaveFilter() const;

protected:
    void ExecuteCommand(int number) override;
    int StripFullWidth() const override { return 300; }
    int StripThreshold() const override { return 327; }
    void PanelResize(TObject* sender);
    void DoShow() override;

    TPanel* pnlImage = nullptr;
    TDBImage* FImage = nullptr;
    TOpenDialog* FOpenDialog = nullptr;
    TSaveDialog* FSaveDialog = nullptr;
    int FZoom = 100;
    bool FFilling = true;
};

// Opens the memo or graphic editor on `field` of `dataset` (see the header comment). Read-only when
// asked or when the field cannot be modified.
TForm* EditMemoField(TComponent* owner, TDataSet* dataset, TField* field, int helpContext, bool readOnly,
                     TqelPopupFormStyle style);
TForm* EditGraphicField(TComponent* owner, TDataSet* dataset, TField* field, int helpContext, bool readOnly,
                        TqelPopupFormStyle style);
// The editor of class `cls` that `owner` already owns, if any.
TForm* FindOwnedEditor(TComponent* owner, TClass cls);

// Opens a popup editor on the active memo, graphic or blob field.
class TqelnpBlobEdit : public TqelnpActiveFieldBtn {
    QEL_CLASS(TqelnpBlobEdit, TqelnpActiveFieldBtn)
    explicit TqelnpBlobEdit(TComponent* owner);
    ~TqelnpBlobEdit() override;

    TqelEditFieldOptions GetAutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(TqelEditFieldOptions value);
    TqelEditBlobOption GetEditBlobAs() const { return FEditBlobAs; }
    void SetEditBlobAs(TqelEditBlobOption value) { FEditBlobAs = value; }
    int GetHelpContext() const { return FHelpContext; }
    void SetHelpContext(int value) { FHelpContext = value; }
    TqelPopupFormStyle GetPopupFormStyle() const { return FPopupFormStyle; }
    void SetPopupFormStyle(TqelPopupFormStyle value) { FPopupFormStyle = value; }
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    QEL_EVENT(TqelFieldCheckEnabledEvent, OnCheckEnabled)
    QEL_EVENT(TqelCustomFieldEditEvent, OnCustomBlobEdit)

    void UpdateState() override;
    const char* DefaultGlyphName() const override { return "DBN_BLOBEDIT"; }

    virtual void EditBlob();
    virtual void EditCustom();
    virtual void EditGraphic();
    virtual void EditMemo();
    // The editor the last EditMemo/EditGraphic opened or showed again (cleared when it goes away).
    TForm* Editor() const { return FEditor; }

protected:
    void ClickAction() override;
    void NavMessage(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    // The owner of a new editor: the active control, else the button's form.
    TComponent* EditorOwner() const;
    void RememberEditor(TForm* form);

    TqelEditFieldOptions FAutoEdit{efMemo, efGraphic};
    TqelEditBlobOption FEditBlobAs = ebCustom;
    int FHelpContext = 0;
    TqelPopupFormStyle FPopupFormStyle = pfsNormal;
    bool FReadOnly = false;
    TForm* FEditor = nullptr;
};

} // namespace qel
