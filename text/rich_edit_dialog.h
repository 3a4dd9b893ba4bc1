#pragma once
// The rich edit's editor window: a menu bar, five dockable toolbars, a paragraph ruler, the editor and
// a status bar, each part shown or hidden by the rich edit's EditorOptions. A rich edit runs it
// modally on a copy of its text (TqelCustomRichEdit::EditText) and takes the text back on OK.
//
//   TCustomForm* f = FormFactory()->CreateForm(TqelsfRichEditDialog::StaticClass(), Application);
//   auto* dlg = static_cast<TqelsfRichEditDialog*>(f);
//   dlg->Editor->Assign(pane);                       // the text and the settings
//   dlg->ConfigureFromOptions(pane->GetEditorOptions());
//   if (dlg->ShowModal() == mrOk) pane->AssignText(dlg->Editor);
//
// Menu items and toolbar buttons of the same meaning share one handler. While the controls are being
// updated from the selection every handler does nothing, so setting a combo box or a button there
// never writes back into the text.
#include <memory>
#include <string>

#include "buttons/pic_button.h"
#include "foundation/base_forms.h"
#include "platform/controls/comctrls.h"
#include "platform/controls/menus.h"
#include "platform/controls/stdctrls.h"
#include "platform/core/datetime.h"
#include "text/combos.h"
#include "text/rich_edit.h"
#include "toolbars/toolbar.h"

namespace qel {

// An indent marker of the ruler: a label drawn as a small filled triangle (pointing down for the
// first-line indent at the top of the ruler, up for the left and right indents at its bottom).
class TqelRulerMarker : public TLabel {
    QEL_CLASS(TqelRulerMarker, TLabel)
    explicit TqelRulerMarker(TComponent* owner);
    bool GetPointsDown() const { return FPointsDown; }
    void SetPointsDown(bool v);

protected:
    void Paint() override;
    bool FPointsDown = false;
};

class TqelsfRichEditDialog : public TqelForm, public TqelRichEditDialogIntf {
    QEL_CLASS(TqelsfRichEditDialog, TqelForm)
    explicit TqelsfRichEditDialog(TComponent* owner);
    ~TqelsfRichEditDialog() override;

    // ---- TqelRichEditDialogIntf
    TqelCustomRichEdit* RichEditor() override { return Editor; }
    // Shows or hides each optional part by its option bit.
    void ConfigureFromOptions(TqelREEditorOptions options) override;

    // ---- the controls, named as in the form
    TMainMenu* MainMenu = nullptr;
    TMenuItem *mnuFile = nullptr, *miFileNew = nullptr, *miFileLoadTemplate = nullptr, *miFileOpen = nullptr,
              *miFileSave = nullptr, *miFileSaveAs = nullptr, *miSep1 = nullptr, *miFilePrint = nullptr,
              *miFilePageSetup = nullptr, *miSep2 = nullptr, *miFileClose = nullptr;
    TMenuItem *mnuEdit = nullptr, *miEditUndo = nullptr, *miEditCut = nullptr, *miEditCopy = nullptr,
              *miEditPaste = nullptr, *miEditDelete = nullptr, *miEditSelectAll = nullptr;
    TMenuItem *mnuSearch = nullptr, *miSearchFind = nullptr, *miSearchReplace = nullptr,
              *miSearchAgain = nullptr;
    TMenuItem *mnuFormat = nullptr, *miFormatAlign = nullptr, *miFormatAlignLeft = nullptr,
              *miFormatAlignCenter = nullptr, *miFormatAlignRight = nullptr, *miFormatAlignJustify = nullptr,
              *miFormatFont = nullptr, *miFormatBullet = nullptr, *miFormatIndent = nullptr,
              *miFormatUnindent = nullptr;

    TqelDock* qelDock1 = nullptr;
    TqelToolbar *tbrFile = nullptr, *tbrEdit = nullptr, *tbrFont = nullptr, *tbrFormat = nullptr,
                *tbrFind = nullptr;
    TqelPicSpeedBtn *btnFilePrint = nullptr, *btnFileOpen = nullptr, *btnFileSave = nullptr,
                    *btnFilePageSetup = nullptr, *btnFileLoadTemplate = nullptr, *btnFileNew = nullptr,
                    *btnFileClose = nullptr;
    TqelToolbarSep* sepFileClose = nullptr;
    TqelPicSpeedBtn *btnEditSelectAll = nullptr, *btnEditUndo = nullptr, *btnEditDelete = nullptr,
                    *btnEditPaste = nullptr, *btnEditCopy = nullptr, *btnEditCut = nullptr,
                    *btnEditDateTime = nullptr;
    TqelPicSpeedBtn *btnFontUnderline = nullptr, *btnFontItalic = nullptr, *btnFontBold = nullptr;
    TqelFontComboBox* cboFontName = nullptr;
    TqelColorComboBox* cboColor = nullptr;
    TComboBox* cboFontSize = nullptr;
    TqelPicSpeedBtn *btnParaBullet = nullptr, *btnParaAlignRight = nullptr, *btnParaAlignCenter = nullptr,
                    *btnParaAlignLeft = nullptr, *btnParaAlignJustify = nullptr, *btnParaOutdent = nullptr,
                    *btnParaIndent = nullptr;
    TqelPicSpeedBtn *btnEditFind = nullptr, *btnEditReplace = nullptr, *btnEditFindNext = nullptr;

    TPanel* Ruler = nullptr;
    TqelRulerMarker *FirstInd = nullptr, *LeftInd = nullptr, *RightInd = nullptr;
    TBevel* RulerLine = nullptr;
    TLabel* lblTab = nullptr;
    TqelRichEdit* Editor = nullptr;
    TStatusBar* StatusBar = nullptr;

    // ---- the handlers (menu item and button of one meaning share one)
    void FileNewClick(TObject* Sender);
    void FileOpenClick(TObject* Sender);
    void FileSaveClick(TObject* Sender);
    void FileSaveAsClick(TObject* Sender);
    void FilePrintClick(TObject* Sender);
    void FilePageSetupClick(TObject* Sender);
    void FileLoadTemplateClick(TObject* Sender);
    void FileCloseClick(TObject* Sender);
    void EditUndoClick(TObject* Sender);
    void EditCutClick(TObject* Sender);
    void EditCopyClick(TObject* Sender);
    void EditPasteClick(TObject* Sender);
    void EditDeleteClick(TObject* Sender);
    void EditSelectAllClick(TObject* Sender);
    void EditDateTimeClick(TObject* Sender);
    void SearchFindClick(TObject* Sender);
    void SearchReplaceClick(TObject* Sender);
    void SearchAgainClick(TObject* Sender);
    void FontBoldClick(TObject* Sender);
    void FontItalicClick(TObject* Sender);
    void FontUnderlineClick(TObject* Sender);
    void FontNameChange(TObject* Sender);
    void FontColorChange(TObject* Sender);
    // Commits the size box's text (Enter, leaving the box, a choice from its list).
    void FontSizeCommit(TObject* Sender);
    void FontSizeKeyPress(TObject* Sender, char& Key);
    void FormatAlignClick(TObject* Sender);
    // Puts the alignment button and menu check of the given paragraph alignment down.
    void ShowAlignment(TAlignment Align);
    void FormatFontClick(TObject* Sender);
    void FormatBulletClick(TObject* Sender);
    void FormatIndentClick(TObject* Sender);
    void FormatUnindentClick(TObject* Sender);

    // ---- state, for the window's users and its tests
    // Moves the ruler markers, the buttons, the combo boxes and the menu checks to the selection.
    void UpdateControls();
    // The caret position panel and the enabled states that follow the selection.
    void UpdateStatus();
    // Paste enabled exactly when the editor can paste.
    void UpdatePaste();
    // Lays the visible toolbars out in one row when they fit the dock, else in two.
    void ArrangeToolbars();
    bool Updating() const { return FUpdating; }
    // Set from showing until the window is activated.
    bool ShowInProgress() const { return FShowing; }
    bool Dragging() const { return FDragging; }
    int RightLimit() const { return FRightLimit; }
    // The ruler's client width the markers are placed in.
    int RulerClientWidth() const;
    HWND NextClipboardViewer() const { return FNextViewer; }
    // The screen x of the inverted line while one is drawn, else -1.
    int InvertedLineX() const { return FLineShown ? FLineX : -1; }

    // The size the size box applies for `text`: false when the text is not a whole number or names
    // a size below 1; sizes above the rich text's largest (1638 points) become that size.
    static bool ParseFontSize(const std::string& text, int& size);
    // The largest character size a rich text holds.
    static constexpr int MaxFontSize = 1638;
    // The 24-pixel grid the ruler markers snap to.
    static constexpr int RulerGrid = 24;

    void Dispatch(TMessage& message) override;

protected:
    void CreateWnd() override;
    void DestroyWnd() override;

    void FormShow(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormResize(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void EditorChange(TObject* Sender);
    void EditorSelectionChange(TObject* Sender);
    void EditorCancel(TObject* Sender);
    void ApplicationHint(TObject* Sender);
    void RulerResize(TObject* Sender);
    void MarkerMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void MarkerMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void MarkerMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    // Inverts the one-pixel column at screen x over the editor's screen rectangle.
    void InvertLine(int screenX);
    void ModifiedPanel();
    bool CanFormat() const;

    TqelREEditorOptions FOptions;
    HWND FNextViewer = nullptr;
    bool FViewerJoined = false;
    bool FUpdating = false;
    bool FShowing = false;
    bool FResizePending = false;
    // Ruler dragging.
    TqelRulerMarker* FDragMarker = nullptr;
    int FDragOfs = 0;
    bool FDragging = false;
    bool FFirstMove = false;
    bool FLineBusy = false;
    bool FLineShown = false;
    int FLineX = 0;
    int FRightLimit = 0;
    std::vector<TLabel*> FTabList;
};

// Lists the current date and time in seven formats of the platform's locale; the chosen one is
// inserted into the editor.
class TqelsfPasteDateTimeDialog : public TqelForm {
    QEL_CLASS(TqelsfPasteDateTimeDialog, TqelForm)
    explicit TqelsfPasteDateTimeDialog(TComponent* owner);

    TLabel* lblFormats = nullptr;
    TListBox* lstFormats = nullptr;
    TButton* btnOk = nullptr;
    TButton* btnCancel = nullptr;

    // The patterns in list order.
    static const std::vector<std::string>& Patterns();
    // Fills the list with `at` in every pattern (with the current format settings) and selects the
    // first entry. The window lists the time it was created at.
    void ListFormats(TDateTime at);
    // The selected entry's text; empty without a selection.
    std::string SelectedText() const;

protected:
    void FormatsDblClick(TObject* Sender);
};

} // namespace qel
