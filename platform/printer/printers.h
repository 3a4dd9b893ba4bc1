#pragma once
// TPrinter: prints pages drawn on a canvas at the printer's resolution. The "PDF" printer writes the
// pages into a PDF file named by FileName (the print dialog sets it): each page is drawn by the
// platform's own canvas into one device-independent bitmap at the device resolution (300 dpi unless
// set otherwise), then handed to the file compressed, so only one page is held in memory at a time.
// The file appears complete at EndDoc, or not at all (Abort, errors); an existing file of the same
// name is replaced only then.
//
//   TPrinter* p = Printer();
//   p->SetFileName("/tmp/report.pdf");
//   p->SetTitle("Report");
//   p->BeginDoc();
//   p->GetCanvas()->TextOut(300, 300, "Page one");
//   p->NewPage();
//   p->GetCanvas()->TextOut(300, 300, "Page two");
//   p->EndDoc();
#include <memory>
#include <string>

#include "platform/core/exceptions.h"
#include "platform/core/strings.h"
#include "platform/graphics/graphics.h"

namespace qel {

QEL_DECLARE_EXCEPTION(EPrinter, Exception);

QEL_ENUM(TPrinterOrientation, poPortrait, poLandscape)
QEL_ENUM(TPrinterCapability, pcCopies, pcOrientation, pcCollation)
using TPrinterCapabilities = Set<TPrinterCapability>;

// The printer's settings as one record (what a printer setup dialog reads and writes back).
struct TPrinterDeviceMode {
    TPrinterOrientation Orientation = poPortrait;
    int Copies = 1;
    // Paper size in tenths of a millimetre, portrait (width < height); A4 by default.
    int PaperWidth = 2100;
    int PaperHeight = 2970;
    int ResolutionX = 300;
    int ResolutionY = 300;
};

class TPrinterCanvas;
class TPdfPrintJob;

class TPrinter : public TObject {
    QEL_CLASS(TPrinter, TObject)
    TPrinter();
    ~TPrinter() override;

    // Starts a document: EPrinter when already printing, when no output file is chosen or when it
    // cannot be created.
    void BeginDoc();
    // Ends the current page and starts a fresh (white) one; EPrinter when not printing.
    void NewPage();
    // Writes the last page and completes the file; EPrinter when not printing or when the file
    // cannot be written (the document is then dropped).
    void EndDoc();
    // Drops the document being printed: no file is written. Does nothing when not printing.
    void Abort();
    bool GetPrinting() const { return FJob != nullptr; }
    bool GetAborted() const { return FAborted; }
    // 1 on the first page; 0 when not printing.
    int GetPageNumber() const { return FPageNumber; }

    // The canvas of the current page. Outside a document it measures (fonts and text at the
    // printer's resolution) on a scratch surface.
    TCanvas* GetCanvas();
    HDC GetHandle();

    // The printable page in device pixels (the paper at the resolution, in the orientation).
    int GetPageWidth() const;
    int GetPageHeight() const;

    // The installed printers' names; the first one is the default. Settings changes raise EPrinter
    // ("Printing in progress") while printing.
    TStrings* GetPrinters() const { return FPrinters.get(); }
    static std::string DefaultPrinterName();
    // -1 selects the default printer; EPrinter ("Printer index out of range") for an unknown one.
    int GetPrinterIndex() const { return FPrinterIndex; }
    void SetPrinterIndex(int index);
    TPrinterCapabilities GetCapabilities() const { return {pcCopies, pcOrientation}; }

    TPrinterOrientation GetOrientation() const { return FMode.Orientation; }
    void SetOrientation(TPrinterOrientation value);
    // 1..999 (EPrinter otherwise). With more than one, each page is written that many times in a
    // row (copies are not collated).
    int GetCopies() const { return FMode.Copies; }
    void SetCopies(int value);
    // The document's title (the PDF's title).
    std::string GetTitle() const { return FTitle; }
    void SetTitle(const std::string& value) { FTitle = value; }
    // The file the printer writes.
    std::string GetFileName() const { return FFileName; }
    void SetFileName(const std::string& value);
    // Device resolution in dots per inch, 72..1200 in each direction (EPrinter otherwise).
    int GetResolutionX() const { return FMode.ResolutionX; }
    int GetResolutionY() const { return FMode.ResolutionY; }
    void SetResolution(int dpiX, int dpiY);
    // Paper size in tenths of a millimetre (portrait), 100..10000 (EPrinter otherwise).
    void SetPaperSize(int widthTenthsMM, int heightTenthsMM);
    int GetPaperWidth() const { return FMode.PaperWidth; }
    int GetPaperHeight() const { return FMode.PaperHeight; }

    // Margins in hundredths of a millimetre (Left, Top, Right, Bottom) on the page as it is turned: what a
    // page setup dialog chose. Text printed page after page (a rich edit's Print) flows inside them.
    // 0..100000 each (EPrinter otherwise).
    TRect GetMargins() const { return FMargins; }
    void SetMargins(const TRect& hundredthsMM);
    // The page inside the margins in device pixels; the whole page when the margins leave no room on
    // the current paper.
    TRect GetMarginRect() const;

    TPrinterDeviceMode GetDeviceMode() const { return FMode; }
    void SetDeviceMode(const TPrinterDeviceMode& mode);
    // The current printer as device, driver and port names ("PDF", "qelpdf", the file name).
    void GetPrinter(std::string& device, std::string& driver, std::string& port) const;
    // Selects a printer by device name (EPrinter when there is none of that name).
    void SetPrinter(const std::string& device, const std::string& driver, const std::string& port);

private:
    friend class TPrinterCanvas;
    void CheckNotPrinting() const;
    void CheckPrinting() const;
    void SetCaps(HDC dc) const;
    void StartPage();
    void FlushPage();
    void DropJob();
    std::unique_ptr<TStringList> FPrinters;
    std::unique_ptr<TPrinterCanvas> FCanvas;
    std::unique_ptr<TPdfPrintJob> FJob;
    TPrinterDeviceMode FMode;
    TRect FMargins{};
    int FPrinterIndex = -1;
    bool FAborted = false;
    int FPageNumber = 0;
    std::string FTitle;
    std::string FFileName;
};

// The program's printer.
TPrinter* Printer();
// Replaces it (the printer is owned from then on; null restores a fresh default one). Returns the
// previous printer, which the caller then owns.
std::unique_ptr<TPrinter> SetPrinter(std::unique_ptr<TPrinter> printer);

} // namespace qel
