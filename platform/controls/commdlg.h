#pragma once
// The common dialogs as QEL forms: open and save (with a picture preview variant), font, colour, page
// setup, and the modeless find and replace dialogs.
//
//   qel::TOpenDialog dlg(nullptr);
//   dlg.SetFilter("Text files (*.txt)|*.txt|All files (*.*)|*.*");
//   dlg.SetOptions(dlg.GetOptions() + qel::ofFileMustExist);
//   if (dlg.Execute()) Load(dlg.GetFileName());
//
// Every dialog goes through the dialog hook of dialogs.h before it shows: TDialogRequest::Kind names the
// dialog ("OpenDialog", "SaveDialog", "OpenPictureDialog", "FontDialog", "ColorDialog", "PageSetupDialog",
// "FindDialog", "ReplaceDialog"), Dialog points at it and Form at its form (built, not yet shown). A hook
// may answer at once: mrOk takes the dialog's properties as they are then (a hook may set them first) and
// puts them through the same checks as the OK button; for the file dialogs `*Value` starts as the file
// name and is taken as if typed into the name box. Any other result cancels. -1 runs the form, which
// scripted input (Application's OnModalBegin) can then drive.
#include <string>
#include <vector>

#include "platform/controls/combobox.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/listbox.h"

namespace qel {

// ---- base ------------------------------------------------------------------------------------------------
class TCommonDialog : public TComponent {
    QEL_CLASS(TCommonDialog, TComponent)
    explicit TCommonDialog(TComponent* owner);
    ~TCommonDialog() override;

    bool GetCtl3D() const { return FCtl3D; }
    void SetCtl3D(bool v) { FCtl3D = v; }
    int GetHelpContext() const { return FHelpContext; }
    void SetHelpContext(int v) { FHelpContext = v; }
    // Shows the dialog; true when the user accepted it (for the find dialogs: when it is shown).
    virtual bool Execute() = 0;
    // The dialog's form while it is up (nullptr otherwise).
    TForm* Form() const { return FForm; }
    HWND Handle() const;

    TNotifyEvent GetOnShow() const { return FOnShow; }
    void SetOnShow(TNotifyEvent e) { FOnShow = e; }
    TNotifyEvent GetOnClose() const { return FOnClose; }
    void SetOnClose(TNotifyEvent e) { FOnClose = e; }

protected:
    // A new empty dialog form owned by the dialog, with the standard font and border.
    TForm* NewDialogForm(const std::string& caption);
    // Asks the hook, else runs the form modally; returns the modal result. OnShow/OnClose around it.
    int RunModal(const std::string& kind);
    // The hook's answer for a modeless dialog (-1: none).
    int AskHook(const std::string& kind, std::string* value = nullptr);
    virtual void DoShow();
    virtual void DoClose();
    // Frees the form (and forgets its controls through ClearControls).
    void FreeForm();
    virtual void ClearControls() {}
    // A control of the form, named (when `name` is given) and placed on `parent`.
    template <typename T>
    T* Add(TWinControl* parent, const std::string& name = {}) {
        auto* c = new T(FForm);
        if (!name.empty()) c->SetName(name);
        c->SetParent(parent);
        return c;
    }
    // The label of `focus` at (x, y); with `rowHeight` centred in a row of that height starting at y.
    TLabel* AddLabel(TWinControl* parent, const std::string& caption, int x, int y, TWinControl* focus,
                     int rowHeight = 0);
    // The default button: with an OnClick that checks the dialog (and sets the modal result), else ending
    // the dialog with mrOk.
    TButton* AddOkButton(const std::string& caption, TRect bounds, TNotifyEvent onClick = {});
    // "Cancel" (Escape), ending the dialog with mrCancel.
    TButton* AddCancelButton(TRect bounds);
    // "&Help", showing the dialog's HelpContext.
    TButton* AddHelpButton(TRect bounds);
    // Dialog units of the form font (4 x-units = average character width, 8 y-units = its height).
    int DX(int units) const;
    int DY(int units) const;

    TForm* FForm = nullptr;
    int FBaseX = 6, FBaseY = 13;
    bool FCtl3D = true;
    int FHelpContext = 0;
    TNotifyEvent FOnShow;
    TNotifyEvent FOnClose;
};

// ---- open and save ---------------------------------------------------------------------------------------
QEL_ENUM(TOpenOption, ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
         ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt,
         ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames,
         ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing, ofDontAddToRecent,
         ofForceShowHidden)
using TOpenOptions = Set<TOpenOption>;
using TFileCanCloseEvent = TEvent<void(TObject* Sender, bool& CanClose)>;

// One filter of a Filter string: "Text files (*.txt)" and its masks {"*.txt"}.
struct TFileFilter {
    std::string Description;
    std::vector<std::string> Masks;
};
// "desc|mask;mask|desc|mask" into its pairs (a trailing description without a mask gets "*").
std::vector<TFileFilter> ParseFileFilter(const std::string& filter);
// Case-insensitive match of a file name against a mask with '*' and '?'; "*.*" matches every name.
bool MatchesFileMask(const std::string& name, const std::string& mask);

class TOpenDialog : public TCommonDialog {
    QEL_CLASS(TOpenDialog, TCommonDialog)
    explicit TOpenDialog(TComponent* owner);
    ~TOpenDialog() override;

    std::string GetDefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const std::string& v);
    std::string GetFileName() const { return FFileName; }
    void SetFileName(const std::string& v) { FFileName = v; }
    // The chosen files (full names); one for a single selection.
    TStrings* GetFiles() const { return FFiles.get(); }
    std::string GetFilter() const { return FFilter; }
    void SetFilter(const std::string& v) { FFilter = v; }
    // 1-based index of the filter in use.
    int GetFilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int v) { FFilterIndex = v; }
    std::string GetInitialDir() const { return FInitialDir; }
    void SetInitialDir(const std::string& v) { FInitialDir = v; }
    TOpenOptions GetOptions() const { return FOptions; }
    void SetOptions(TOpenOptions v) { FOptions = v; }
    std::string GetTitle() const { return FTitle; }
    void SetTitle(const std::string& v) { FTitle = v; }
    // The folder the dialog shows while it is up (the folder of the chosen file afterwards).
    std::string CurrentFolder() const { return FFolder; }

    bool Execute() override;

    QEL_EVENT(TNotifyEvent, OnFolderChange)
    QEL_EVENT(TNotifyEvent, OnSelectionChange)
    QEL_EVENT(TNotifyEvent, OnTypeChange)
    QEL_EVENT(TFileCanCloseEvent, OnCanClose)

    // Controls of the form while it is up (for scripts and descendants).
    TComboBox* FolderCombo() const { return FFolderCombo; }
    TListBox* FileList() const { return FFileList; }
    TEdit* NameEdit() const { return FNameEdit; }
    TComboBox* TypeCombo() const { return FTypeCombo; }
    TButton* OkButton() const { return FOkButton; }
    // Shows another folder (while the form is up).
    void ChangeFolder(const std::string& folder);

protected:
    virtual std::string Kind() const { return "OpenDialog"; }
    virtual std::string DefaultTitle() const { return "Open"; }
    virtual std::string OkCaption() const { return "&Open"; }
    virtual bool IsSave() const { return false; }
    // Builds the form; descendants add their controls to the right of `extraLeft`.
    virtual void BuildForm();
    virtual void SelectionChanged();
    // Takes the text as typed into the name box and, when it names acceptable files, stores them and
    // returns true. A folder is opened and a mask becomes the listing's filter (false for both); a refusal
    // shows its message (false).
    bool AcceptText(const std::string& text, bool interactive);
    void FillFolderCombo();
    void FillFileList();
    std::vector<std::string> CurrentMasks() const;
    std::string DefaultExtension() const;
    void OkClick(TObject* sender);
    void ListDblClick(TObject* sender);
    void ListClick(TObject* sender);
    void ListKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
    void TypeChange(TObject* sender);
    void FolderSelect(TObject* sender);
    void UpClick(TObject* sender);
    bool Refuse(const std::string& msg, bool interactive);
    void ClearControls() override;

    std::string FDefaultExt;
    std::string FFileName;
    std::unique_ptr<TStrings> FFiles;
    std::string FFilter;
    int FFilterIndex = 1;
    std::string FInitialDir;
    TOpenOptions FOptions{ofHideReadOnly};
    std::string FTitle;
    std::string FFolder;
    std::string FTypedMask; // a mask typed into the name box replaces the filter's until the type changes
    std::vector<std::string> FFolders; // the folder combo's paths
    int FExtraWidth = 0;               // room the preview of a descendant takes at the right
    TComboBox* FFolderCombo = nullptr;
    TListBox* FFileList = nullptr;
    TEdit* FNameEdit = nullptr;
    TComboBox* FTypeCombo = nullptr;
    TButton* FOkButton = nullptr;
    TCheckBox* FReadOnlyCheck = nullptr;
};

class TSaveDialog : public TOpenDialog {
    QEL_CLASS(TSaveDialog, TOpenDialog)
    using TOpenDialog::TOpenDialog;

protected:
    std::string Kind() const override { return "SaveDialog"; }
    std::string DefaultTitle() const override { return "Save As"; }
    std::string OkCaption() const override { return "&Save"; }
    bool IsSave() const override { return true; }
};

// An open dialog with a preview of the selected picture and its size; a file that is not a readable
// picture shows "(None)".
class TOpenPictureDialog : public TOpenDialog {
    QEL_CLASS(TOpenPictureDialog, TOpenDialog)
    explicit TOpenPictureDialog(TComponent* owner);
    TImage* Preview() const { return FPreview; }
    TLabel* PreviewLabel() const { return FPreviewLabel; }

protected:
    std::string Kind() const override { return "OpenPictureDialog"; }
    void BuildForm() override;
    void SelectionChanged() override;
    void ClearControls() override;
    TImage* FPreview = nullptr;
    TLabel* FPreviewLabel = nullptr;
    TPanel* FPreviewPanel = nullptr;
};

// ---- font ------------------------------------------------------------------------------------------------
QEL_ENUM(TFontDialogDevice, fdScreen, fdPrinter, fdBoth)
QEL_ENUM(TFontDialogOption, fdAnsiOnly, fdTrueTypeOnly, fdEffects, fdFixedPitchOnly, fdForceFontExist,
         fdNoFaceSel, fdNoOEMFonts, fdNoSimulations, fdNoSizeSel, fdNoStyleSel, fdNoVectorFonts, fdShowHelp,
         fdWysiwyg, fdLimitSize, fdScalableOnly, fdApplyButton)
using TFontDialogOptions = Set<TFontDialogOption>;
using TFDApplyEvent = TEvent<void(TObject* Sender, HWND Wnd)>;

class TFontDialog : public TCommonDialog {
    QEL_CLASS(TFontDialog, TCommonDialog)
    explicit TFontDialog(TComponent* owner);
    ~TFontDialog() override;

    TFont* GetFont() const { return FFont.get(); }
    void SetFont(TFont* v) { FFont->Assign(v); }
    TFontDialogDevice GetDevice() const { return FDevice; }
    void SetDevice(TFontDialogDevice v) { FDevice = v; }
    TFontDialogOptions GetOptions() const { return FOptions; }
    void SetOptions(TFontDialogOptions v) { FOptions = v; }
    int GetMinFontSize() const { return FMinFontSize; }
    void SetMinFontSize(int v) { FMinFontSize = v; }
    int GetMaxFontSize() const { return FMaxFontSize; }
    void SetMaxFontSize(int v) { FMaxFontSize = v; }
    bool Execute() override;
    QEL_EVENT(TFDApplyEvent, OnApply)

    // Controls while the form is up.
    TEdit* FaceEdit() const { return FFaceEdit; }
    TListBox* FaceList() const { return FFaceList; }
    TEdit* StyleEdit() const { return FStyleEdit; }
    TListBox* StyleList() const { return FStyleList; }
    TEdit* SizeEdit() const { return FSizeEdit; }
    TListBox* SizeList() const { return FSizeList; }
    TCheckBox* StrikeOutCheck() const { return FStrikeCheck; }
    TCheckBox* UnderlineCheck() const { return FUnderCheck; }
    TComboBox* ColorCombo() const { return FColorCombo; }
    TPanel* Sample() const { return FSample; }
    // The font the dialog's controls describe now.
    void ReadControls(TFont* font) const;

protected:
    void BuildForm();
    void UpdateSample();
    // Checks the controls; on a refusal shows the message and focuses the control (false).
    bool Validate(bool interactive);
    void OkClick(TObject* sender);
    void ClearControls() override;

    std::unique_ptr<TFont> FFont;
    TFontDialogDevice FDevice = fdScreen;
    TFontDialogOptions FOptions{fdEffects};
    int FMinFontSize = 0;
    int FMaxFontSize = 0;
    TEdit* FFaceEdit = nullptr;
    TListBox* FFaceList = nullptr;
    TEdit* FStyleEdit = nullptr;
    TListBox* FStyleList = nullptr;
    TEdit* FSizeEdit = nullptr;
    TListBox* FSizeList = nullptr;
    TCheckBox* FStrikeCheck = nullptr;
    TCheckBox* FUnderCheck = nullptr;
    TComboBox* FColorCombo = nullptr;
    TPanel* FSample = nullptr;
};

// ---- colour ----------------------------------------------------------------------------------------------
QEL_ENUM(TColorDialogOption, cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor)
using TColorDialogOptions = Set<TColorDialogOption>;

// A grid of colour cells chosen with the mouse or the arrow keys (the colour dialog's grids).
class TColorSwatches : public TCustomControl {
    QEL_CLASS(TColorSwatches, TCustomControl)
    explicit TColorSwatches(TComponent* owner);
    std::vector<TColor> Colors;
    int Columns = 8;
    int GetItemIndex() const { return FItemIndex; }
    void SetItemIndex(int i);
    TRect CellRect(int i) const;
    // A cell chosen by the user.
    TNotifyEvent OnChange;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void DoEnter() override;
    void DoExit() override;
    void Dispatch(TMessage& m) override;

private:
    void Choose(int i);
    int FItemIndex = -1;
};

class TColorDialog : public TCommonDialog {
    QEL_CLASS(TColorDialog, TCommonDialog)
    explicit TColorDialog(TComponent* owner);
    ~TColorDialog() override;

    TColor GetColor() const { return FColor; }
    void SetColor(TColor v) { FColor = v; }
    // "ColorA=RRGGBB" ... "ColorP=RRGGBB" (hexadecimal BGR as the platform stores it); missing ones are
    // white.
    TStrings* GetCustomColors() const { return FCustomColors.get(); }
    void SetCustomColors(TStrings* v) { FCustomColors->Assign(v); }
    TColorDialogOptions GetOptions() const { return FOptions; }
    void SetOptions(TColorDialogOptions v) { FOptions = v; }
    bool Execute() override;

    // The 48 basic colours.
    static const std::vector<TColor>& BasicColors();
    TColorSwatches* BasicGrid() const { return FBasic; }
    TColorSwatches* CustomGrid() const { return FCustom; }
    TEdit* RedEdit() const { return FRGB[0]; }
    TEdit* GreenEdit() const { return FRGB[1]; }
    TEdit* BlueEdit() const { return FRGB[2]; }
    TButton* DefineButton() const { return FDefine; }
    TButton* AddCustomButton() const { return FAddCustom; }
    // The colour the dialog shows now.
    TColor Current() const { return FCurrent; }

protected:
    void BuildForm();
    void SetCurrent(TColor c, bool updateEdits);
    void ShowFull(bool full);
    TColor CustomColor(int i) const;
    void ClearControls() override;

    TColor FColor = clBlack;
    TColor FCurrent = clBlack;
    std::unique_ptr<TStrings> FCustomColors;
    TColorDialogOptions FOptions;
    TColorSwatches* FBasic = nullptr;
    TColorSwatches* FCustom = nullptr;
    TEdit* FRGB[3] = {};
    TButton* FDefine = nullptr;
    TButton* FAddCustom = nullptr;
    TPanel* FCurrentPanel = nullptr;
    bool FUpdating = false;
};

// ---- page setup ------------------------------------------------------------------------------------------
QEL_ENUM(TPageMeasureUnits, pmDefault, pmMillimeters, pmInches)
QEL_ENUM(TPageSetupDialogOption, psoDefaultMinMargins, psoDisableMargins, psoDisableOrientation,
         psoDisablePagePainting, psoDisablePaper, psoDisablePrinter, psoMargins, psoMinMargins, psoShowHelp,
         psoWarning, psoNoNetworkButton)
using TPageSetupDialogOptions = Set<TPageSetupDialogOption>;

// Margins and paper in thousandths of an inch (pmInches) or hundredths of a millimetre (pmMillimeters);
// pmDefault is the user's measurement system (the locale's), resolved when the dialog runs.
// Without a paper size of its own the dialog starts from the printer's paper and orientation, and
// without margins from the printer's margins (else an inch, or 25 mm). OK hands the paper, the
// orientation and the margins to the program's printer (Printer()); Cancel leaves it alone.
class TPageSetupDialog : public TCommonDialog {
    QEL_CLASS(TPageSetupDialog, TCommonDialog)
    explicit TPageSetupDialog(TComponent* owner);
    ~TPageSetupDialog() override;

    int GetMarginLeft() const { return FMargin[0]; }
    void SetMarginLeft(int v) { FMargin[0] = v; }
    int GetMarginTop() const { return FMargin[1]; }
    void SetMarginTop(int v) { FMargin[1] = v; }
    int GetMarginRight() const { return FMargin[2]; }
    void SetMarginRight(int v) { FMargin[2] = v; }
    int GetMarginBottom() const { return FMargin[3]; }
    void SetMarginBottom(int v) { FMargin[3] = v; }
    int GetMinMarginLeft() const { return FMinMargin[0]; }
    void SetMinMarginLeft(int v) { FMinMargin[0] = v; }
    int GetMinMarginTop() const { return FMinMargin[1]; }
    void SetMinMarginTop(int v) { FMinMargin[1] = v; }
    int GetMinMarginRight() const { return FMinMargin[2]; }
    void SetMinMarginRight(int v) { FMinMargin[2] = v; }
    int GetMinMarginBottom() const { return FMinMargin[3]; }
    void SetMinMarginBottom(int v) { FMinMargin[3] = v; }
    int GetPageWidth() const { return FPageWidth; }
    void SetPageWidth(int v) { FPageWidth = v; }
    int GetPageHeight() const { return FPageHeight; }
    void SetPageHeight(int v) { FPageHeight = v; }
    TPageMeasureUnits GetUnits() const { return FUnits; }
    // Changing the units converts the stored margins and paper size.
    void SetUnits(TPageMeasureUnits v);
    // The paper turned sideways (the width and height above are then swapped).
    bool GetLandscape() const { return FLandscape; }
    void SetLandscape(bool v);
    TPageSetupDialogOptions GetOptions() const { return FOptions; }
    void SetOptions(TPageSetupDialogOptions v) { FOptions = v; }
    bool Execute() override;

    // pmMillimeters or pmInches for pmDefault (the locale's measurement), else the units themselves.
    static TPageMeasureUnits ResolveUnits(TPageMeasureUnits units);
    // The measurement system pmDefault resolves to; tests and programs may fix it (pmDefault: the locale's).
    static void SetDefaultUnits(TPageMeasureUnits units);

    TComboBox* PaperCombo() const { return FPaperCombo; }
    TRadioButton* PortraitButton() const { return FPortrait; }
    TRadioButton* LandscapeButton() const { return FLandscapeButton; }
    // Left, top, right, bottom.
    TEdit* MarginEdit(int i) const { return FMarginEdit[i]; }
    TGroupBox* MarginsBox() const { return FMarginsBox; }

protected:
    void BuildForm();
    bool Validate(bool interactive);
    // Checks the stored values against the paper (a scripted answer).
    bool CheckValues(const int margins[4], int width, int height, std::string& error, int& badIndex) const;
    void OkClick(TObject* sender);
    void ClearControls() override;
    // Paper, orientation and margins to the program's printer, all or nothing (EPrinter).
    void HandToPrinter(TPageMeasureUnits units) const;
    int FMargin[4] = {0, 0, 0, 0};
    int FMinMargin[4] = {0, 0, 0, 0};
    int FPageWidth = 0;
    int FPageHeight = 0;
    TPageMeasureUnits FUnits = pmDefault;
    bool FLandscape = false;
    TPageSetupDialogOptions FOptions{psoDefaultMinMargins};
    TPageMeasureUnits FShownUnits = pmMillimeters;
    TComboBox* FPaperCombo = nullptr;
    TRadioButton* FPortrait = nullptr;
    TRadioButton* FLandscapeButton = nullptr;
    TEdit* FMarginEdit[4] = {};
    TGroupBox* FMarginsBox = nullptr;
    TControl* FPagePreview = nullptr;
};

// ---- find and replace (modeless) -------------------------------------------------------------------------
QEL_ENUM(TFindOption, frDown, frFindNext, frHideMatchCase, frHideWholeWord, frHideUpDown, frMatchCase,
         frDisableMatchCase, frDisableUpDown, frDisableWholeWord, frReplace, frReplaceAll, frWholeWord,
         frShowHelp)
using TFindOptions = Set<TFindOption>;

// Execute shows the dialog and returns at once; it stays up while the program searches in OnFind (and
// replaces in OnReplace) until the user closes it or the program calls CloseDialog.
class TFindDialog : public TCommonDialog {
    QEL_CLASS(TFindDialog, TCommonDialog)
    explicit TFindDialog(TComponent* owner);
    ~TFindDialog() override;

    std::string GetFindText() const { return FFindText; }
    void SetFindText(const std::string& v);
    TFindOptions GetOptions() const { return FOptions; }
    void SetOptions(TFindOptions v);
    int GetLeft() const { return FLeft; }
    void SetLeft(int v) { FLeft = v; }
    int GetTop() const { return FTop; }
    void SetTop(int v) { FTop = v; }
    bool Execute() override;
    void CloseDialog();

    QEL_EVENT(TNotifyEvent, OnFind)

    TEdit* FindEdit() const { return FFindEdit; }
    TButton* FindNextButton() const { return FFindNext; }
    TButton* CancelButton() const { return FCancel; }
    TCheckBox* WholeWordCheck() const { return FWholeWord; }
    TCheckBox* MatchCaseCheck() const { return FMatchCase; }
    TRadioButton* UpButton() const { return FUp; }
    TRadioButton* DownButton() const { return FDown; }

protected:
    virtual std::string Kind() const { return "FindDialog"; }
    virtual bool IsReplace() const { return false; }
    virtual void BuildForm();
    virtual void UpdateButtons();
    // Options from the controls, with `action` (frFindNext, frReplace or frReplaceAll) set alone.
    void TakeControls(TFindOption action);
    virtual void Find();
    virtual void Replace();
    void FindClick(TObject* sender);
    void CancelClick(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void ClearControls() override;
    friend class TReplaceDialog;
    std::string FFindText;
    std::string FReplaceText;
    TFindOptions FOptions{frDown};
    int FLeft = -1, FTop = -1;
    TEdit* FFindEdit = nullptr;
    TButton* FFindNext = nullptr;
    TButton* FCancel = nullptr;
    TCheckBox* FWholeWord = nullptr;
    TCheckBox* FMatchCase = nullptr;
    TRadioButton* FUp = nullptr;
    TRadioButton* FDown = nullptr;
    TGroupBox* FDirection = nullptr;
    bool FClosing = false;
};

class TReplaceDialog : public TFindDialog {
    QEL_CLASS(TReplaceDialog, TFindDialog)
    explicit TReplaceDialog(TComponent* owner);
    std::string GetReplaceText() const { return FReplaceText; }
    void SetReplaceText(const std::string& v);
    QEL_EVENT(TNotifyEvent, OnReplace)

    TEdit* ReplaceEdit() const { return FReplaceEdit; }
    TButton* ReplaceButton() const { return FReplaceBtn; }
    TButton* ReplaceAllButton() const { return FReplaceAll; }

protected:
    std::string Kind() const override { return "ReplaceDialog"; }
    bool IsReplace() const override { return true; }
    void BuildForm() override;
    void UpdateButtons() override;
    void Replace() override;
    friend class TFindDialog;
    TEdit* FReplaceEdit = nullptr;
    TButton* FReplaceBtn = nullptr;
    TButton* FReplaceAll = nullptr;
};

} // namespace qel
