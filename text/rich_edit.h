#pragma once
// The library's rich edit: a rich text pane whose formatted text is stored in its form, with a context
// menu for editing, formatting, files, search and printing, an editor window on a copy of its text,
// files dropped from the desktop, and printing inside page margins.
//
//   auto* pane = new TqelRichEdit(form);
//   pane->SetParent(form);
//   pane->SetFileTemplate("compdesc.rtf");          // "Load Template" in the context menu
//   pane->GetPrintMargins()->SetLeft(1.5);          // inches
//   pane->Print("Description");                     // inside the page rectangle of the margins
//
// Every change made through the menu, the dialogs, a drop, opening a file or loading the template goes
// through the virtual MarkModified first, so a descendant (the data-aware rich edit) can start editing
// its record; cut, paste and clear travel as messages through WndProc for the same reason.
#include <memory>
#include <string>

#include "dialogs/page_setup_dialog.h"
#include "platform/controls/commdlg.h"
#include "platform/controls/menus.h"
#include "platform/controls/richedit.h"

namespace qel {

QEL_ENUM(TqelREEditorOption, qreFileNew, qreFileOpen, qreFileLoadTemplate, qreFileSave, qreFilePrint,
         qreFilePageSetup, qreEditMenu, qreSearchMenu, qreFormatMenu, qreFileToolbar, qreEditToolbar,
         qreFindToolbar, qreFontToolbar, qreFormatToolbar, qreStatusBar, qreConfirmSaveOnClose,
         qreCancelOnEsc)
using TqelREEditorOptions = Set<TqelREEditorOption>;

QEL_ENUM(TqelREPopupMenuOption, qrpEdit, qrpCancel, qrpClear, qrpLoadTemplate, qrpFileOpen, qrpFileSaveAs,
         qrpPrint, qrpPageSetup, qrpUndo, qrpCut, qrpCopy, qrpPaste, qrpDelete, qrpSelectAll, qrpBold,
         qrpItalic, qrpUnderline, qrpFont, qrpBullets, qrpFind, qrpReplace)
using TqelREPopupMenuOptions = Set<TqelREPopupMenuOption>;

// Bit sums 97776 and 2096837.
inline const TqelREEditorOptions DefaultEditorOptions{
    qreFilePrint,   qreFilePageSetup, qreEditMenu,      qreSearchMenu, qreFormatMenu, qreEditToolbar,
    qreFindToolbar, qreFontToolbar,   qreFormatToolbar, qreStatusBar,  qreCancelOnEsc};
inline const TqelREPopupMenuOptions DefaultPopupOptions{
    qrpEdit,      qrpClear, qrpPrint,  qrpPageSetup, qrpCut,  qrpCopy,    qrpPaste, qrpDelete,
    qrpSelectAll, qrpBold,  qrpItalic, qrpUnderline, qrpFont, qrpBullets, qrpFind,  qrpReplace};

// Vertical placement of the text when it is drawn into a rectangle.
QEL_ENUM(TqelRichTextAlign, qraTop, qraCenter, qraBottom)

class TqelCustomRichEdit;
using TqelModalDialogEvent = TEvent<void(TObject* Sender, TCustomForm* Dialog)>;
using TqelFileDroppedEvent = TEvent<void(TObject* Sender, std::string& FileName, bool& Accept)>;

// What the editor window offers the rich edit that runs it: its own rich edit, and the configuration
// from the editor options.
class TqelRichEditDialogIntf {
public:
    virtual ~TqelRichEditDialogIntf() = default;
    virtual TqelCustomRichEdit* RichEditor() = 0;
    virtual void ConfigureFromOptions(TqelREEditorOptions options) = 0;
};

// The context menu of a rich edit.
class TqelREPopupMenu : public TPopupMenu {
    QEL_CLASS(TqelREPopupMenu, TPopupMenu)
    using TPopupMenu::TPopupMenu;
};

class TqelCustomRichEdit : public TCustomRichEdit {
    QEL_CLASS(TqelCustomRichEdit, TCustomRichEdit)
    explicit TqelCustomRichEdit(TComponent* owner);
    ~TqelCustomRichEdit() override;

    bool GetAcceptDroppedFiles() const { return FAcceptDroppedFiles; }
    // Registers or unregisters the window for dropped files at once (and on each window creation).
    void SetAcceptDroppedFiles(bool v);
    TqelREEditorOptions GetEditorOptions() const { return FEditorOptions; }
    void SetEditorOptions(TqelREEditorOptions v) { FEditorOptions = v; }
    std::string GetEditorTitle() const { return FEditorTitle; }
    void SetEditorTitle(const std::string& v) { FEditorTitle = v; }
    TWindowState GetEditorWindowState() const { return FEditorWindowState; }
    void SetEditorWindowState(TWindowState v) { FEditorWindowState = v; }
    std::string GetFileName() const { return FFileName; }
    void SetFileName(const std::string& v) { FFileName = v; }
    std::string GetFileTemplate() const { return FFileTemplate; }
    void SetFileTemplate(const std::string& v) { FFileTemplate = v; }
    TqelREPopupMenuOptions GetPopupOptions() const { return FPopupOptions; }
    void SetPopupOptions(TqelREPopupMenuOptions v) { FPopupOptions = v; }
    std::string GetPrintTitle() const { return FPrintTitle; }
    void SetPrintTitle(const std::string& v) { FPrintTitle = v; }
    TqelPrintMarginsUnits* GetPrintMargins() const { return FPrintMargins.get(); }
    void SetPrintMargins(TqelPrintMarginsUnits* v) { FPrintMargins->Assign(v); }

    QEL_EVENT(TqelModalDialogEvent, OnBeforeDialog)
    QEL_EVENT(TqelModalDialogEvent, OnAfterDialog)
    QEL_EVENT(TNotifyEvent, OnCancel)
    QEL_EVENT(TqelFileDroppedEvent, OnFileDropped)

    // Marks modified, then clears; the flag stays set.
    void Clear();
    // Prints inside the page rectangle of PrintMargins, as a document named `caption`.
    void Print(const std::string& caption) override;
    // Draws the whole text into `rect` of `dc` (pixels of that device), placed at the top, in the
    // middle or at the bottom of the free height.
    void DrawRichText(HDC dc, const TRect& rect, TqelRichTextAlign align);

    // ---- the operations a descendant may change, in this order
    virtual bool IsRichTextStored(TFiler* filer);
    virtual bool CanModify();
    virtual void CreateEditPopupMenu();
    virtual void UpdateEditPopupMenu(TObject* sender);
    virtual void FreeEditPopupMenu();
    virtual void MarkModified();
    virtual void CancelEdit();
    virtual void PrintContents();
    virtual bool EditText();
    virtual void AssignText(TCustomRichEdit* source);
    virtual bool LoadTemplate();
    virtual bool OpenFile(const std::string& fileName);
    virtual bool SaveFile();
    virtual void ShowFindDialog();
    virtual bool ShowFontDialog();
    virtual bool ShowOpenDialog();
    virtual bool ShowPageSetupDialog();
    virtual bool ShowPrintDialog();
    virtual void ShowReplaceDialog();
    virtual bool ShowSaveAsDialog();

    // Continues the last search from the end of the selection ("Cannot find" when there is no further
    // hit); without a search text yet it shows the find dialog.
    bool FindNext();

    // ---- inspection
    TPopupMenu* EditPopupMenu() const { return FPopup; }
    // The context menu's item of that name ("miCut"), or nullptr.
    TMenuItem* MenuItem(const std::string& name) const;
    TFindDialog* FindDialog() const { return FFindDialog; }
    TReplaceDialog* ReplaceDialog() const { return FReplaceDialog; }
    bool LastSearchFound() const { return FSearchFound; }

    void DefineProperties(TFiler* filer) override;
    void Dispatch(TMessage& message) override;

protected:
    void AssignTo(TPersistent* dest) override;
    void Loaded() override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Resize() override;
    // Moves the right edge of the window's formatting rectangle one pixel in, once per reset.
    void AdjustFormatRect();
    // Draws the visible text into a device context (WM_PRINTCLIENT, painting a copy of the control).
    void PrintClientTo(HDC dc);
    void WMDropFiles(TMessage& message);
    void FindHandler(TObject* sender);
    void ReplaceHandler(TObject* sender);
    // Brings the form and the control to the top, scrolls the selection near the middle, focuses the
    // control and keeps the find or replace dialog in front without activating it.
    void ShowSearchResult(TFindDialog* dialog);
    // The next hit of the search text from `start` (selected), or false after "Cannot find".
    bool SearchFrom(int start, bool report);
    void RegainFocus();
    void MenuClick(TObject* sender);
    void ReadRichText(TStream& stream);
    void WriteRichText(TStream& stream);
    std::string StoredText() const;

    TqelREPopupMenu* FPopup = nullptr;
    TFindDialog* FFindDialog = nullptr;
    TReplaceDialog* FReplaceDialog = nullptr;
    std::unique_ptr<TqelPrintMarginsUnits> FPrintMargins;
    bool FAcceptDroppedFiles = true;
    TqelREEditorOptions FEditorOptions = DefaultEditorOptions;
    std::string FEditorTitle;
    TWindowState FEditorWindowState = wsNormal;
    std::string FFileName;
    std::string FFileTemplate;
    TqelREPopupMenuOptions FPopupOptions = DefaultPopupOptions;
    std::string FPrintTitle;
    // Search state.
    std::string FSearchText;
    std::string FReplaceText;
    TSearchTypes FSearchOptions;
    bool FSearchFound = false;
    // The formatting rectangle this control set last, and the one it read then.
    bool FRectAdjusted = false;
    TRect FLastSetRect{};
    TRect FLastReadRect{};
    // The text kept while the window is re-created in a designer.
    std::unique_ptr<TMemoryStream> FDesignStream;
};

class TqelRichEdit : public TqelCustomRichEdit {
    QEL_CLASS(TqelRichEdit, TqelCustomRichEdit)
    using TqelCustomRichEdit::TqelCustomRichEdit;
};

} // namespace qel
