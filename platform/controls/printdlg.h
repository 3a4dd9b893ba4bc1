#pragma once
// The print and printer setup dialogs over the program's printer (printers.h).
//
//   qel::TPrintDialog dlg(nullptr);
//   dlg.SetMinPage(1); dlg.SetMaxPage(pages); dlg.SetOptions({qel::poPageNums});
//   if (dlg.Execute()) Print(dlg.GetPrintRange() == qel::prPageNums ? dlg.GetFromPage() : 1, ...);
//
// On OK the chosen printer, copies and output file become the printer's (Printer()). The dialog hook
// sees them as "PrintDialog" and "PrinterSetupDialog"; for the print dialog `*Value` is the output
// file name, and a hook's mrOk goes through the same checks as the OK button.
#include "platform/controls/commdlg.h"
#include "platform/printer/printers.h"

namespace qel {

QEL_ENUM(TPrintRange, prAllPages, prSelection, prPageNums)
QEL_ENUM(TPrintDialogOption, poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile)
using TPrintDialogOptions = Set<TPrintDialogOption>;

class TPrintDialog : public TCommonDialog {
    QEL_CLASS(TPrintDialog, TCommonDialog)
    explicit TPrintDialog(TComponent* owner);
    ~TPrintDialog() override;

    bool GetCollate() const { return FCollate; }
    void SetCollate(bool v) { FCollate = v; }
    // 0 takes the printer's.
    int GetCopies() const { return FCopies; }
    void SetCopies(int v) { FCopies = v; }
    int GetFromPage() const { return FFromPage; }
    void SetFromPage(int v) { FFromPage = v; }
    int GetToPage() const { return FToPage; }
    void SetToPage(int v) { FToPage = v; }
    int GetMinPage() const { return FMinPage; }
    void SetMinPage(int v) { FMinPage = v; }
    int GetMaxPage() const { return FMaxPage; }
    void SetMaxPage(int v) { FMaxPage = v; }
    TPrintDialogOptions GetOptions() const { return FOptions; }
    void SetOptions(TPrintDialogOptions v) { FOptions = v; }
    TPrintRange GetPrintRange() const { return FPrintRange; }
    void SetPrintRange(TPrintRange v) { FPrintRange = v; }
    bool GetPrintToFile() const { return FPrintToFile; }
    void SetPrintToFile(bool v) { FPrintToFile = v; }
    bool Execute() override;

    TComboBox* PrinterCombo() const { return FPrinterCombo; }
    TEdit* FileEdit() const { return FFileEdit; }
    TRadioButton* AllButton() const { return FAll; }
    TRadioButton* PagesButton() const { return FPages; }
    TRadioButton* SelectionButton() const { return FSelection; }
    TEdit* FromEdit() const { return FFromEdit; }
    TEdit* ToEdit() const { return FToEdit; }
    TEdit* CopiesEdit() const { return FCopiesEdit; }
    TCheckBox* CollateCheck() const { return FCollateCheck; }

protected:
    void BuildForm();
    void ClearControls() override;
    // Checks the values (the controls', or the properties for a scripted answer) and hands them to the
    // printer.
    bool Accept(bool interactive, bool fromControls, const std::string& fileName);
    bool FCollate = false;
    int FCopies = 0;
    int FFromPage = 0, FToPage = 0, FMinPage = 0, FMaxPage = 0;
    TPrintDialogOptions FOptions;
    TPrintRange FPrintRange = prAllPages;
    bool FPrintToFile = false;
    TComboBox* FPrinterCombo = nullptr;
    TEdit* FFileEdit = nullptr;
    TRadioButton* FAll = nullptr;
    TRadioButton* FPages = nullptr;
    TRadioButton* FSelection = nullptr;
    TEdit* FFromEdit = nullptr;
    TEdit* FToEdit = nullptr;
    TEdit* FCopiesEdit = nullptr;
    TCheckBox* FCollateCheck = nullptr;
};

class TPrinterSetupDialog : public TCommonDialog {
    QEL_CLASS(TPrinterSetupDialog, TCommonDialog)
    explicit TPrinterSetupDialog(TComponent* owner);
    ~TPrinterSetupDialog() override;
    bool Execute() override;

    TComboBox* PrinterCombo() const { return FPrinterCombo; }
    TComboBox* PaperCombo() const { return FPaperCombo; }
    TRadioButton* PortraitButton() const { return FPortrait; }
    TRadioButton* LandscapeButton() const { return FLandscape; }

protected:
    void BuildForm();
    void ClearControls() override;
    TComboBox* FPrinterCombo = nullptr;
    TComboBox* FPaperCombo = nullptr;
    TRadioButton* FPortrait = nullptr;
    TRadioButton* FLandscape = nullptr;
};

} // namespace qel
