// The print and printer setup dialogs.
#include "platform/controls/printdlg.h"

#include <algorithm>

#include "platform/core/files.h"
#include "platform/core/format.h"
#include "platform/core/strutils.h"

namespace qel {

namespace {
// A built-in paper list; the setup dialog matches the printer's current size against it exactly.
struct TPrinterPaper {
    const char* Name;
    int Width, Height; // tenths of a millimetre, portrait
};
const TPrinterPaper PrinterPapers[] = {
    {"A4", 2100, 2970}, {"Letter", 2159, 2794}, {"Legal", 2159, 3556}, {"A5", 1480, 2100}, {"A3", 2970, 4200},
};

void FillPrinters(TComboBox* combo) {
    TPrinter* p = Printer();
    combo->GetItems()->Assign(p->GetPrinters());
    // A printer index of -1, meaning none is selected, shows the first entry instead.
    combo->SetItemIndex(std::max(p->GetPrinterIndex(), 0));
}
} // namespace

// ---- TPrintDialog --------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TPrintDialog, [](auto& c) {
    c.Property("Collate", &TPrintDialog::GetCollate, &TPrintDialog::SetCollate).Default(false);
    // Copies 0 stands for the printer's own copy count, which BuildForm and Accept use in its
    // place.
    c.Property("Copies", &TPrintDialog::GetCopies, &TPrintDialog::SetCopies).Default(0);
    c.Property("FromPage", &TPrintDialog::GetFromPage, &TPrintDialog::SetFromPage).Default(0);
    c.Property("MinPage", &TPrintDialog::GetMinPage, &TPrintDialog::SetMinPage).Default(0);
    c.Property("MaxPage", &TPrintDialog::GetMaxPage, &TPrintDialog::SetMaxPage).Default(0);
    c.Property("Options", &TPrintDialog::GetOptions, &TPrintDialog::SetOptions)
        .Default(TPrintDialogOptions{});
    c.Property("PrintToFile", &TPrintDialog::GetPrintToFile, &TPrintDialog::SetPrintToFile).Default(false);
    c.Property("PrintRange", &TPrintDialog::GetPrintRange, &TPrintDialog::SetPrintRange).Default(prAllPages);
    c.Property("ToPage", &TPrintDialog::GetToPage, &TPrintDialog::SetToPage).Default(0);
})

TPrintDialog::TPrintDialog(TComponent* owner) : TCommonDialog(owner) {}
TPrintDialog::~TPrintDialog() {
    FreeForm();
}

void TPrintDialog::ClearControls() {
    FPrinterCombo = nullptr;
    FFileEdit = nullptr;
    FAll = FPages = FSelection = nullptr;
    FFromEdit = FToEdit = FCopiesEdit = nullptr;
    FCollateCheck = nullptr;
}

// Builds a fresh form on each Execute and fills it from the dialog's properties. Controls are kept
// in the F* pointers, which Accept reads.
void TPrintDialog::BuildForm() {
    TForm* f = NewDialogForm("Print");
    // m is the outer margin, eh an edit's height, bw and bh a button's size, and gw the width of
    // the group boxes. The rest of the layout is derived from these, so changing one moves
    // everything after it.
    int m = DX(6), eh = DY(12) + 2, bw = DX(50), bh = DY(14), gw = DX(220);
    auto* printerBox = Add<TGroupBox>(f, "PrinterBox");
    printerBox->SetCaption("Printer");
    printerBox->SetBounds(m, m, gw, DY(48));
    FPrinterCombo = Add<TComboBox>(printerBox, "PrinterCombo");
    FPrinterCombo->SetStyle(csDropDownList);
    FPrinterCombo->SetBounds(DX(46), DY(11), gw - DX(106), eh);
    AddLabel(printerBox, "&Name:", DX(6), DY(11), FPrinterCombo, eh);
    auto* props = Add<TButton>(printerBox, "PropertiesButton");
    props->SetCaption("&Properties...");
    props->SetBounds(gw - DX(56), DY(11), DX(50), bh);
    // Pushes the combo's choice to the printer first, so the setup dialog opens on that printer;
    // after OK, the combo follows whatever printer the setup left selected.
    props->SetOnClick(TNotifyEvent([this](TObject*) {
        TPrinterSetupDialog setup(nullptr);
        Printer()->SetPrinterIndex(FPrinterCombo->GetItemIndex());
        if (setup.Execute()) FPrinterCombo->SetItemIndex(std::max(Printer()->GetPrinterIndex(), 0));
    }));
    FFileEdit = Add<TEdit>(printerBox, "FileEdit");
    FFileEdit->SetBounds(DX(46), DY(11) + eh + DY(4), gw - DX(106), eh);
    AddLabel(printerBox, "Output &file:", DX(6), FFileEdit->GetTop(), FFileEdit, eh);
    auto* browse = Add<TButton>(printerBox, "BrowseButton");
    browse->SetCaption("&Browse...");
    browse->SetBounds(gw - DX(56), FFileEdit->GetTop(), DX(50), bh);
    browse->SetOnClick(TNotifyEvent([this](TObject*) {
        TSaveDialog save(nullptr);
        save.SetFilter("PDF files (*.pdf)|*.pdf|All files (*.*)|*.*");
        save.SetDefaultExt("pdf");
        save.SetFileName(FFileEdit->GetText());
        // The typed name seeds the save dialog, and only an accepted choice replaces it.
        save.SetOptions(TOpenOptions{ofHideReadOnly, ofNoChangeDir, ofPathMustExist});
        if (save.Execute()) FFileEdit->SetText(save.GetFileName());
    }));
    int y = m + printerBox->GetHeight() + DY(4);
    // Two half-width boxes with a DX(4) gap between them fill exactly the width of the printer box
    // above.
    int half = (gw - DX(4)) / 2;
    auto* range = Add<TGroupBox>(f, "RangeBox");
    range->SetCaption("Print range");
    range->SetBounds(m, y, half, DY(52));
    FAll = Add<TRadioButton>(range, "AllButton");
    FAll->SetCaption("&All");
    FAll->SetBounds(DX(6), DY(11), half - DX(12), eh);
    FPages = Add<TRadioButton>(range, "PagesButton");
    FPages->SetCaption("Pa&ges");
    FPages->SetBounds(DX(6), DY(11) + eh + DY(2), DX(34), eh);
    FFromEdit = Add<TEdit>(range, "FromEdit");
    FFromEdit->SetBounds(DX(42), FPages->GetTop(), DX(18), eh);
    FToEdit = Add<TEdit>(range, "ToEdit");
    FToEdit->SetBounds(DX(74), FPages->GetTop(), DX(18), eh);
    AddLabel(range, "&to", DX(63), FPages->GetTop(), FToEdit, eh);
    FSelection = Add<TRadioButton>(range, "SelectionButton");
    FSelection->SetCaption("&Selection");
    FSelection->SetBounds(DX(6), FPages->GetTop() + eh + DY(2), half - DX(12), eh);
    auto* copies = Add<TGroupBox>(f, "CopiesBox");
    copies->SetCaption("Copies");
    copies->SetBounds(m + half + DX(4), y, half, DY(52));
    FCopiesEdit = Add<TEdit>(copies, "CopiesEdit");
    FCopiesEdit->SetBounds(half - DX(30), DY(11), DX(24), eh);
    AddLabel(copies, "Number of &copies:", DX(6), DY(11), FCopiesEdit, eh);
    FCollateCheck = Add<TCheckBox>(copies, "CollateCheck");
    FCollateCheck->SetCaption("C&ollate");
    FCollateCheck->SetBounds(DX(6), DY(11) + eh + DY(4), half - DX(12), eh);
    y += range->GetHeight() + DY(6);
    // The OK and Cancel buttons end flush with the boxes' right edge, and Help sits at the left.
    // The form closes only when Accept agrees, so a refused entry keeps it open with the offending
    // edit focused.
    AddOkButton("OK", Bounds(m + gw - 2 * bw - DX(4), y, bw, bh), TNotifyEvent([this](TObject*) {
                    if (Accept(true, true, FFileEdit->GetText())) FForm->SetModalResult(mrOk);
                }));
    AddCancelButton(Bounds(m + gw - bw, y, bw, bh));
    if (FOptions.Contains(poHelp)) AddHelpButton(Bounds(m, y, bw, bh));
    f->SetClientSize(m + gw + m, y + bh + m);

    TPrinter* p = Printer();
    FillPrinters(FPrinterCombo);
    FFileEdit->SetText(p->GetFileName());
    FPages->SetEnabled(FOptions.Contains(poPageNums));
    FFromEdit->SetEnabled(FOptions.Contains(poPageNums));
    FToEdit->SetEnabled(FOptions.Contains(poPageNums));
    FSelection->SetEnabled(FOptions.Contains(poSelection));
    // A saved range that the options now forbid falls back to all pages, so a disabled radio
    // button is never the checked one.
    TPrintRange range0 = FPrintRange;
    if ((range0 == prPageNums && !FOptions.Contains(poPageNums)) ||
        (range0 == prSelection && !FOptions.Contains(poSelection)))
        range0 = prAllPages;
    (range0 == prAllPages ? FAll : range0 == prPageNums ? FPages : FSelection)->SetChecked(true);
    // Zero or negative page numbers show as empty edits instead of "0".
    FFromEdit->SetText(FFromPage > 0 ? std::to_string(FFromPage) : std::string());
    FToEdit->SetText(FToPage > 0 ? std::to_string(FToPage) : std::string());
    // With no copy count of its own, the dialog shows the printer's.
    FCopiesEdit->SetText(std::to_string(FCopies > 0 ? FCopies : p->GetCopies()));
    FCollateCheck->SetChecked(FCollate);
    // Hooked up only after the edits are filled, so that filling them does not switch the range; a
    // later change to the first-page edit checks Pages when it is enabled.
    FFromEdit->SetOnChange(TNotifyEvent([this](TObject*) {
        if (FPages->GetEnabled()) FPages->SetChecked(true);
    }));
    // With All checked, focus starts on the copy count; otherwise it starts on the first-page
    // edit.
    f->SetActiveControl(FAll->GetChecked() ? static_cast<TWinControl*>(FCopiesEdit) : FFromEdit);
}

// Validates and applies one answer. interactive decides whether refusals are shown and focus is
// moved; fromControls decides whether values come from the form's controls or from the properties
// as they stand. The properties change only when everything, including the printer update,
// succeeds.
bool TPrintDialog::Accept(bool interactive, bool fromControls, const std::string& rawFile) {
    // Warns only in interactive mode, focuses and selects the edit only while the form is visible
    // and the edit can take focus, and always answers false so callers can return it directly.
    auto refuse = [&](const std::string& msg, TEdit* edit) {
        if (interactive) {
            MessageDlg(msg, mtWarning, TMsgDlgButtons{mbOK}, 0);
            if (edit && FForm && FForm->GetVisible() && edit->CanFocus()) {
                edit->SetFocus();
                edit->SelectAll();
            }
        }
        return false;
    };
    // Starts from the properties, and the controls override them below.
    int copies = FCopies > 0 ? FCopies : Printer()->GetCopies();
    int from = FFromPage, to = FToPage;
    TPrintRange range = FPrintRange;
    bool collate = FCollate;
    int printerIndex = Printer()->GetPrinterIndex();
    if (fromControls) {
        if (!TryStrToInt(Trim(FCopiesEdit->GetText()), copies) || copies < 1 || copies > 999)
            return refuse("The number of copies must be between 1 and 999.", FCopiesEdit);
        range = FPages->GetChecked() ? prPageNums : FSelection->GetChecked() ? prSelection : prAllPages;
        collate = FCollateCheck->GetChecked();
        printerIndex = FPrinterCombo->GetItemIndex();
        if (range == prPageNums) {
            if (!TryStrToInt(Trim(FFromEdit->GetText()), from))
                return refuse("Enter the first page to print.", FFromEdit);
            std::string toText = Trim(FToEdit->GetText());
            // An empty last page means a single page: "5" to "" prints page 5 only.
            if (toText.empty())
                to = from;
            else if (!TryStrToInt(toText, to))
                return refuse("Enter the last page to print.", FToEdit);
        }
    } else if (copies < 1 || copies > 999) {
        // Without the controls, an out-of-range count is refused silently, with no message.
        return false;
    }
    if (range == prPageNums) {
        // A MaxPage of 0 leaves no upper bound. With MinPage 1 and MaxPage 10, from 3 to 12 is
        // refused because 12 exceeds 10.
        int lo = FMinPage, hi = FMaxPage > 0 ? FMaxPage : 0x7FFFFFFF;
        if (from < lo || from > hi || to < lo || to > hi)
            return refuse("The pages must be within " + std::to_string(FMinPage) + " and " +
                              std::to_string(FMaxPage) + ".",
                          FFromEdit);
        if (from > to) return refuse("The first page is after the last page.", FFromEdit);
    }
    std::string file = Trim(rawFile);
    if (file.empty()) return refuse("Enter the name of the file to print to.", FFileEdit);
    // A relative name is made absolute, and a name without an extension gets ".pdf", so "report"
    // becomes a full path ending in report.pdf.
    file = ExpandFileName(file);
    if (ExtractFileExt(file).empty()) file += ".pdf";
    std::string dir = ExtractFileDir(file);
    // The folder the file goes into must already exist, and the name itself must not be a folder.
    if (!dir.empty() && !DirectoryExists(dir))
        return refuse(file + "\r\nPath does not exist.\r\nCheck the path and try again.", FFileEdit);
    if (DirectoryExists(file)) return refuse(file + "\r\nThis is a folder.", FFileEdit);
    // In interactive mode, replacing an existing file needs a Yes answer; scripted answers
    // overwrite without asking.
    if (interactive && FileExists(file) &&
        MessageDlg(file + " already exists.\r\nDo you want to replace it?", mtWarning,
                   TMsgDlgButtons{mbYes, mbNo}, 0) != mrYes)
        return false;
    TPrinter* p = Printer();
    try {
        // The printer is switched only when a real, different index was chosen. Any exception from
        // the printer becomes a refusal with its message, and the properties stay unchanged.
        if (printerIndex >= 0 && printerIndex != p->GetPrinterIndex()) p->SetPrinterIndex(printerIndex);
        p->SetCopies(copies);
        p->SetFileName(file);
    } catch (const std::exception& e) {
        return refuse(e.what(), nullptr);
    }
    FCopies = copies;
    FFromPage = from;
    FToPage = to;
    FPrintRange = range;
    FCollate = collate;
    FPrintToFile = true;
    return true;
}

// Each call builds a new form and always frees it before returning, on every path.
bool TPrintDialog::Execute() {
    BuildForm();
    std::string file = Printer()->GetFileName();
    // AskHook may change file; -1 means no scripted answer, so the form is shown modally instead.
    int r = AskHook("PrintDialog", &file);
    bool ok;
    if (r != -1) {
        // A scripted answer: the dialog's properties as the hook left them, checked like typed ones.
        ok = r == mrOk && Accept(false, false, file);
    } else {
        DoShow();
        ok = FForm->ShowModal() == mrOk;
        DoClose();
    }
    FreeForm();
    return ok;
}

// ---- TPrinterSetupDialog -------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TPrinterSetupDialog)

TPrinterSetupDialog::TPrinterSetupDialog(TComponent* owner) : TCommonDialog(owner) {}
TPrinterSetupDialog::~TPrinterSetupDialog() {
    FreeForm();
}

void TPrinterSetupDialog::ClearControls() {
    FPrinterCombo = FPaperCombo = nullptr;
    FPortrait = FLandscape = nullptr;
}

void TPrinterSetupDialog::BuildForm() {
    TForm* f = NewDialogForm("Print Setup");
    // The same layout scheme as the print dialog, with a narrower group width.
    int m = DX(6), eh = DY(12) + 2, bw = DX(50), bh = DY(14), gw = DX(200);
    auto* printerBox = Add<TGroupBox>(f, "PrinterBox");
    printerBox->SetCaption("Printer");
    printerBox->SetBounds(m, m, gw, DY(28));
    FPrinterCombo = Add<TComboBox>(printerBox, "PrinterCombo");
    FPrinterCombo->SetStyle(csDropDownList);
    FPrinterCombo->SetBounds(DX(40), DY(11), gw - DX(46), eh);
    AddLabel(printerBox, "&Name:", DX(6), DY(11), FPrinterCombo, eh);
    int y = m + printerBox->GetHeight() + DY(4);
    int half = (gw - DX(4)) / 2;
    auto* paper = Add<TGroupBox>(f, "PaperBox");
    paper->SetCaption("Paper");
    paper->SetBounds(m, y, half, DY(40));
    FPaperCombo = Add<TComboBox>(paper, "PaperCombo");
    FPaperCombo->SetStyle(csDropDownList);
    FPaperCombo->SetBounds(DX(6), DY(20), half - DX(12), eh);
    AddLabel(paper, "Si&ze:", DX(6), DY(10), FPaperCombo);
    auto* orient = Add<TGroupBox>(f, "OrientationBox");
    orient->SetCaption("Orientation");
    orient->SetBounds(m + half + DX(4), y, half, DY(40));
    FPortrait = Add<TRadioButton>(orient, "PortraitButton");
    FPortrait->SetCaption("P&ortrait");
    FPortrait->SetBounds(DX(6), DY(11), half - DX(12), eh);
    FLandscape = Add<TRadioButton>(orient, "LandscapeButton");
    FLandscape->SetCaption("L&andscape");
    FLandscape->SetBounds(DX(6), DY(11) + eh + DY(2), half - DX(12), eh);
    y += paper->GetHeight() + DY(6);
    AddOkButton("OK", Bounds(m + gw - 2 * bw - DX(4), y, bw, bh));
    AddCancelButton(Bounds(m + gw - bw, y, bw, bh));
    f->SetClientSize(m + gw + m, y + bh + m);

    TPrinter* p = Printer();
    FillPrinters(FPrinterCombo);
    int found = -1;
    for (size_t i = 0; i < std::size(PrinterPapers); ++i) {
        FPaperCombo->GetItems()->Add(PrinterPapers[i].Name);
        // Both dimensions must match exactly for a built-in entry to be selected.
        if (PrinterPapers[i].Width == p->GetPaperWidth() && PrinterPapers[i].Height == p->GetPaperHeight())
            found = static_cast<int>(i);
    }
    // A size matching no built-in entry gets an extra "Custom" entry at the end, which is
    // selected.
    if (found < 0) {
        FPaperCombo->GetItems()->Add("Custom");
        found = FPaperCombo->GetItems()->Count() - 1;
    }
    FPaperCombo->SetItemIndex(found);
    (p->GetOrientation() == poLandscape ? FLandscape : FPortrait)->SetChecked(true);
    f->SetActiveControl(FPrinterCombo);
}

bool TPrinterSetupDialog::Execute() {
    BuildForm();
    int r = AskHook("PrinterSetupDialog");
    bool ok;
    if (r != -1) {
        // A scripted answer: the hook sets the printer itself.
        ok = r == mrOk;
    } else {
        DoShow();
        ok = FForm->ShowModal() == mrOk;
        DoClose();
        if (ok) {
            TPrinter* p = Printer();
            try {
                int pi = FPrinterCombo->GetItemIndex();
                if (pi >= 0 && pi != p->GetPrinterIndex()) p->SetPrinterIndex(pi);
                // The Custom entry's index equals the built-in count, so choosing it leaves the
                // paper size unchanged; for example, index 0 sets 2100 x 2970.
                int paper = FPaperCombo->GetItemIndex();
                if (paper >= 0 && paper < static_cast<int>(std::size(PrinterPapers)))
                    p->SetPaperSize(PrinterPapers[paper].Width, PrinterPapers[paper].Height);
                p->SetOrientation(FLandscape->GetChecked() ? poLandscape : poPortrait);
            } catch (const std::exception& e) {
                // Printing in progress: the settings stay as they were.
                MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK}, 0);
                // A printer that throws turns OK into a failed Execute after the error is shown,
                // though a printer or paper change made before the exception remains.
                ok = false;
            }
        }
    }
    FreeForm();
    return ok;
}

} // namespace qel
