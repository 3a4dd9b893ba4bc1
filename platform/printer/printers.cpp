// The printer: a page bitmap at the device resolution drawn by the platform's canvas, written page by
// page into a PDF file through cairo (compressed), completed atomically at EndDoc.
#include "platform/printer/printers.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/graphics/dib.h"
#include "platform/graphics/gdi.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TPrinter)

namespace {

// The printer list holds only this entry, and this is the driver name that GetPrinter reports.
constexpr const char* PdfPrinterName = "PDF";
constexpr const char* PdfDriverName = "qelpdf";
// The largest page bitmap (pixels): an A4 page at 1200 dpi fits, a poster at 1200 dpi does not.
constexpr int64_t MaxPagePixels = int64_t(150) * 1000 * 1000;

std::string ErrnoText(int e) {
    return std::strerror(e);
}

} // namespace

// ---- the canvas -----------------------------------------------------------------------------------

// The canvas is bound to the page while printing and to a scratch surface (measuring only)
// otherwise; its font follows the printer's resolution.
class TPrinterCanvas : public TCanvas {
public:
    explicit TPrinterCanvas(TPrinter* printer) : FPrinter(printer) {}
    // The handle is detached before the scratch DC it may point to is deleted.
    ~TPrinterCanvas() override {
        SetHandle(nullptr);
        if (FScratch) DeleteDC(FScratch);
    }
    // The font keeps its point size at the new resolution.
    void MatchResolution(int dpi) {
        // The size is read before the resolution changes and set again afterwards, so it is
        // recomputed against the new dpi.
        TFont* f = GetFont();
        if (f->GetPixelsPerInch() == dpi) return;
        int size = f->GetSize();
        f->SetPixelsPerInch(dpi);
        f->SetSize(size);
    }
    void Bind(HDC dc) {
        SetHandle(dc);
        Changed();
    }
    // Back to the scratch surface (created lazily by CreateHandle).
    void Unbind() {
        // Deleting the scratch DC makes the next CreateHandle build a new one with the current
        // page size and resolution. Setters that change either call this.
        SetHandle(nullptr);
        if (FScratch) {
            DeleteDC(FScratch);
            FScratch = nullptr;
        }
    }

protected:
    void CreateHandle() override {
        if (!FScratch) {
            // A 1×1 bitmap is enough for measuring, because SetCaps makes it report the full page
            // size and resolution. If creation fails, no handle is set.
            FScratch = CreateSurfaceDC(std::make_shared<TDib>(1, 1), TPoint{0, 0}, nullptr);
            if (FScratch) FPrinter->SetCaps(FScratch);
        }
        if (FScratch) SetHandle(FScratch);
    }

private:
    TPrinter* FPrinter;
    HDC FScratch = nullptr;
};

// ---- the PDF job ----------------------------------------------------------------------------------

class TPdfPrintJob {
public:
    // A job destroyed without Finish removes its temporary file.
    ~TPdfPrintJob() { Discard(); }

    // Opens a temporary file beside the target (so that the final rename cannot cross file systems).
    void Start(const std::string& fileName, const std::string& title, double widthPt, double heightPt) {
        Target = fileName;
        std::string pattern = fileName + ".XXXXXX";
        // mkstemp replaces the six X's and creates the file.
        int fd = mkstemp(pattern.data());
        if (fd < 0) throw EPrinter("Cannot create file \"" + fileName + "\". " + ErrnoText(errno));
        Temp = pattern;
        File = fdopen(fd, "wb");
        // If fdopen fails, the descriptor is closed and the empty file is removed before throwing.
        if (!File) {
            int e = errno;
            close(fd);
            unlink(Temp.c_str());
            Temp.clear();
            throw EPrinter("Cannot create file \"" + fileName + "\". " + ErrnoText(e));
        }
        // cairo writes the PDF through WriteBytes, with this job as closure. Sizes are in points.
        Pdf = cairo_pdf_surface_create_for_stream(&TPdfPrintJob::WriteBytes, this, widthPt, heightPt);
        // If this throws, the open file and temporary name are left for Discard, which the
        // destructor calls.
        if (cairo_surface_status(Pdf) != CAIRO_STATUS_SUCCESS)
            throw EPrinter(std::string("Cannot start the print file: ") +
                           cairo_status_to_string(cairo_surface_status(Pdf)));
        cairo_pdf_surface_set_metadata(Pdf, CAIRO_PDF_METADATA_TITLE, title.c_str());
        cairo_pdf_surface_set_metadata(Pdf, CAIRO_PDF_METADATA_CREATOR, "QEL");
    }

    // Adds the page `copies` times, at its size in points.
    void AddPage(TDib& page, int dpiX, int dpiY, int copies) {
        const int w = page.Width(), h = page.Height();
        // Pixels become points at 72 per inch. For example, 4961 pixels at 600 dpi gives about
        // 595.3 pt.
        const double wPt = w * 72.0 / dpiX, hPt = h * 72.0 / dpiY;
        cairo_pdf_surface_set_size(Pdf, wPt, hPt);
        TSurfaceLock lock(&page);
        cairo_surface_t* image = nullptr;
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w);
        // When the row stride matches cairo's, the pixels are wrapped without a copy. Otherwise
        // each row's w * 4 bytes are copied into a cairo-owned image.
        if (page.Stride() == stride) {
            // The page's pixels are cairo's RGB24 layout already (0x00RRGGBB words, top-down).
            image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(page.Row(0)),
                                                        CAIRO_FORMAT_RGB24, w, h, stride);
        } else {
            image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
            if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
                // cairo requires a flush before its data is written directly, and mark_dirty
                // afterwards.
                cairo_surface_flush(image);
                unsigned char* dst = cairo_image_surface_get_data(image);
                const int dstStride = cairo_image_surface_get_stride(image);
                for (int y = 0; y < h; ++y)
                    std::memcpy(dst + static_cast<ptrdiff_t>(y) * dstStride, page.Row(y),
                                static_cast<size_t>(w) * 4);
                cairo_surface_mark_dirty(image);
            }
        }
        cairo_t* cr = cairo_create(Pdf);
        // The scale maps each page pixel to 72/dpi points, so the image fills the page.
        cairo_scale(cr, 72.0 / dpiX, 72.0 / dpiY);
        cairo_set_source_surface(cr, image, 0, 0);
        // Each copy is painted and emitted as a separate PDF page.
        for (int i = 0; i < copies; ++i) {
            cairo_paint(cr);
            cairo_show_page(cr);
        }
        // The status is read before the context is destroyed. Surface errors are checked after it.
        cairo_status_t status = cairo_status(cr);
        cairo_destroy(cr);
        // The page's pixels are about to change: cairo must not keep pointing at them.
        cairo_surface_finish(image);
        cairo_surface_destroy(image);
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(Pdf);
        if (status != CAIRO_STATUS_SUCCESS || WriteFailed)
            throw EPrinter("Cannot write file \"" + Target + "\". " + FailureText(status));
    }

    // Completes the file and puts it in place of the target.
    void Finish() {
        // Finishing pushes the rest of the PDF through WriteBytes. The sync makes the bytes
        // durable before the rename.
        cairo_surface_finish(Pdf);
        cairo_status_t status = cairo_surface_status(Pdf);
        cairo_surface_destroy(Pdf);
        Pdf = nullptr;
        bool ok = status == CAIRO_STATUS_SUCCESS && !WriteFailed;
        // The errno of the first failure wins. FailureText falls back to cairo's status text when
        // there is none.
        int e = WriteErrno;
        if (std::fflush(File) != 0 || fsync(fileno(File)) != 0) {
            if (ok) e = errno;
            ok = false;
        }
        if (std::fclose(File) != 0 && ok) {
            e = errno;
            ok = false;
        }
        File = nullptr;
        if (!ok)
            throw EPrinter("Cannot write file \"" + Target + "\". " +
                           (e ? ErrnoText(e) : FailureText(status)));
        // The rename replaces the target in one step. A failed Finish leaves only the temporary
        // file, which Discard removes.
        if (std::rename(Temp.c_str(), Target.c_str()) != 0)
            throw EPrinter("Cannot create file \"" + Target + "\". " + ErrnoText(errno));
        // Clearing Temp keeps a later Discard from unlinking the file that now has the target's
        // name.
        Temp.clear();
    }

    // Drops everything written so far.
    void Discard() {
        // Any bytes cairo still flushes while the surface is destroyed are accepted and dropped.
        // Calling Discard again does nothing further.
        Discarding = true;
        if (Pdf) cairo_surface_destroy(Pdf);
        Pdf = nullptr;
        if (File) std::fclose(File);
        File = nullptr;
        if (!Temp.empty()) unlink(Temp.c_str());
        Temp.clear();
    }

    TDibPtr Page;
    HDC DC = nullptr;

private:
    static cairo_status_t WriteBytes(void* closure, const unsigned char* data, unsigned int length) {
        auto* job = static_cast<TPdfPrintJob*>(closure);
        // Bytes arriving during Discard are dropped without error.
        if (job->Discarding) return CAIRO_STATUS_SUCCESS;
        // After one failure, every later write fails. WriteErrno keeps the errno of the first
        // failure.
        if (job->WriteFailed || !job->File) return CAIRO_STATUS_WRITE_ERROR;
        if (std::fwrite(data, 1, length, job->File) != length) {
            job->WriteFailed = true;
            job->WriteErrno = errno;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        return CAIRO_STATUS_SUCCESS;
    }
    std::string FailureText(cairo_status_t status) const {
        if (WriteErrno) return ErrnoText(WriteErrno);
        return cairo_status_to_string(status);
    }

    std::string Target, Temp;
    std::FILE* File = nullptr;
    cairo_surface_t* Pdf = nullptr;
    bool WriteFailed = false;
    bool Discarding = false;
    int WriteErrno = 0;
};

// ---- TPrinter -------------------------------------------------------------------------------------

TPrinter::TPrinter() : FPrinters(std::make_unique<TStringList>()) {
    // The list holds only the PDF printer.
    FPrinters->Add(PdfPrinterName);
    FCanvas = std::make_unique<TPrinterCanvas>(this);
    FCanvas->MatchResolution(FMode.ResolutionY);
}

TPrinter::~TPrinter() {
    // The job goes first because DropJob unbinds the canvas.
    DropJob();
    FCanvas.reset();
}

std::string TPrinter::DefaultPrinterName() {
    return PdfPrinterName;
}

void TPrinter::CheckNotPrinting() const {
    if (FJob) throw EPrinter("Printing in progress");
}

void TPrinter::CheckPrinting() const {
    if (!FJob) throw EPrinter("Printer is not currently printing");
}

int TPrinter::GetPageWidth() const {
    int paper = FMode.Orientation == poPortrait ? FMode.PaperWidth : FMode.PaperHeight;
    // Paper is in tenths of a millimetre, 254 per inch, and +127 rounds to nearest. For example,
    // 2100 at 600 dpi gives 4961. Landscape swaps the sides.
    return static_cast<int>((int64_t(paper) * FMode.ResolutionX + 127) / 254);
}

int TPrinter::GetPageHeight() const {
    int paper = FMode.Orientation == poPortrait ? FMode.PaperHeight : FMode.PaperWidth;
    return static_cast<int>((int64_t(paper) * FMode.ResolutionY + 127) / 254);
}

void TPrinter::SetCaps(HDC dc) const {
    const int w = GetPageWidth(), h = GetPageHeight();
    // The page is the whole paper: no unprintable offsets. Sizes in millimetres are truncated from
    // tenths.
    SetDeviceCaps(dc, TECHNOLOGY, DT_RASPRINTER);
    SetDeviceCaps(dc, HORZRES, w);
    SetDeviceCaps(dc, VERTRES, h);
    SetDeviceCaps(dc, PHYSICALWIDTH, w);
    SetDeviceCaps(dc, PHYSICALHEIGHT, h);
    SetDeviceCaps(dc, PHYSICALOFFSETX, 0);
    SetDeviceCaps(dc, PHYSICALOFFSETY, 0);
    SetDeviceCaps(dc, LOGPIXELSX, FMode.ResolutionX);
    SetDeviceCaps(dc, LOGPIXELSY, FMode.ResolutionY);
    SetDeviceCaps(dc, HORZSIZE,
                  (FMode.Orientation == poPortrait ? FMode.PaperWidth : FMode.PaperHeight) / 10);
    SetDeviceCaps(dc, VERTSIZE,
                  (FMode.Orientation == poPortrait ? FMode.PaperHeight : FMode.PaperWidth) / 10);
    SetDeviceCaps(dc, BITSPIXEL, 32);
    SetDeviceCaps(dc, PLANES, 1);
    SetDeviceCaps(dc, DESKTOPHORZRES, w);
    SetDeviceCaps(dc, DESKTOPVERTRES, h);
    SetDeviceCaps(dc, VREFRESH, 0);
}

TCanvas* TPrinter::GetCanvas() {
    return FCanvas.get();
}

HDC TPrinter::GetHandle() {
    return FCanvas->GetHandle();
}

void TPrinter::SetPrinterIndex(int index) {
    CheckNotPrinting();
    // -1 is accepted. GetPrinter then reports entry 0.
    if (index < -1 || index >= FPrinters->Count()) throw EPrinter("Printer index out of range");
    FPrinterIndex = index;
}

void TPrinter::GetPrinter(std::string& device, std::string& driver, std::string& port) const {
    device = FPrinters->Get(FPrinterIndex < 0 ? 0 : FPrinterIndex);
    driver = PdfDriverName;
    port = FFileName;
}

void TPrinter::SetPrinter(const std::string& device, const std::string& driver, const std::string& port) {
    CheckNotPrinting();
    int index = FPrinters->IndexOf(device);
    // The driver argument is ignored. A non-empty port becomes the output file name, as GetPrinter
    // reports it back.
    if (index < 0) throw EPrinter("Printer \"" + device + "\" is not installed");
    FPrinterIndex = index;
    if (!port.empty()) FFileName = port;
}

void TPrinter::SetOrientation(TPrinterOrientation value) {
    // Setting the current value is allowed even while printing.
    if (value == FMode.Orientation) return;
    CheckNotPrinting();
    FMode.Orientation = value;
    FCanvas->Unbind();
}

void TPrinter::SetCopies(int value) {
    CheckNotPrinting();
    if (value < 1 || value > 999) throw EPrinter("Copies must be between 1 and 999");
    FMode.Copies = value;
}

void TPrinter::SetFileName(const std::string& value) {
    CheckNotPrinting();
    FFileName = value;
}

void TPrinter::SetResolution(int dpiX, int dpiY) {
    CheckNotPrinting();
    if (dpiX < 72 || dpiX > 1200 || dpiY < 72 || dpiY > 1200)
        throw EPrinter("Printer resolution must be between 72 and 1200 dots per inch");
    FMode.ResolutionX = dpiX;
    FMode.ResolutionY = dpiY;
    FCanvas->Unbind();
    // The font follows the vertical resolution.
    FCanvas->MatchResolution(dpiY);
}

void TPrinter::SetPaperSize(int widthTenthsMM, int heightTenthsMM) {
    CheckNotPrinting();
    if (widthTenthsMM < 100 || widthTenthsMM > 10000 || heightTenthsMM < 100 || heightTenthsMM > 10000)
        throw EPrinter("Paper size must be between 10 and 1000 millimetres");
    // The shorter side is stored as width, so 2970×2100 and 2100×2970 are the same paper. Only
    // Orientation makes it landscape.
    FMode.PaperWidth = std::min(widthTenthsMM, heightTenthsMM);
    FMode.PaperHeight = std::max(widthTenthsMM, heightTenthsMM);
    FCanvas->Unbind();
}

void TPrinter::SetMargins(const TRect& m) {
    CheckNotPrinting();
    for (int v : {m.Left, m.Top, m.Right, m.Bottom})
        if (v < 0 || v > 100000) throw EPrinter("Margins must be between 0 and 1000 millimetres");
    FMargins = m;
}

TRect TPrinter::GetMarginRect() const {
    const int w = GetPageWidth(), h = GetPageHeight();
    auto px = [](int hundredthsMM, int dpi) {
        // Hundredths of a millimetre to pixels, with 2540 per inch, rounded. For example, 1000 at
        // 600 dpi gives 236.
        return static_cast<int>((int64_t(hundredthsMM) * dpi + 1270) / 2540);
    };
    TRect r{px(FMargins.Left, FMode.ResolutionX), px(FMargins.Top, FMode.ResolutionY),
            w - px(FMargins.Right, FMode.ResolutionX), h - px(FMargins.Bottom, FMode.ResolutionY)};
    // If the margins leave no area, the whole page is returned.
    if (r.Right <= r.Left || r.Bottom <= r.Top) return TRect{0, 0, w, h};
    return r;
}

void TPrinter::SetDeviceMode(const TPrinterDeviceMode& mode) {
    CheckNotPrinting();
    // Checked whole before anything changes.
    TPrinter probe;
    probe.SetCopies(mode.Copies);
    probe.SetResolution(mode.ResolutionX, mode.ResolutionY);
    probe.SetPaperSize(mode.PaperWidth, mode.PaperHeight);
    SetOrientation(mode.Orientation);
    SetCopies(mode.Copies);
    SetResolution(mode.ResolutionX, mode.ResolutionY);
    SetPaperSize(mode.PaperWidth, mode.PaperHeight);
}

void TPrinter::BeginDoc() {
    CheckNotPrinting();
    if (FFileName.empty()) throw EPrinter("No output file chosen for the printer");
    const int w = GetPageWidth(), h = GetPageHeight();
    // The page size limit is checked before any file or bitmap is created.
    if (int64_t(w) * h > MaxPagePixels) throw EPrinter("The page is too large for the printer's memory");
    auto job = std::make_unique<TPdfPrintJob>();
    // Creating the file comes first. If a later step throws, the local job is destroyed and its
    // temporary file removed.
    job->Start(FFileName, FTitle, w * 72.0 / FMode.ResolutionX, h * 72.0 / FMode.ResolutionY);
    try {
        job->Page = std::make_shared<TDib>(w, h);
    } catch (const std::bad_alloc&) {
        throw EPrinter("The page is too large for the printer's memory");
    }
    job->DC = CreateSurfaceDC(job->Page, TPoint{0, 0}, nullptr);
    if (!job->DC) throw EOutOfResources("Out of system resources");
    SetCaps(job->DC);
    // FJob is set only after every step succeeded, so a failed BeginDoc leaves the printer idle.
    FJob = std::move(job);
    FAborted = false;
    FPageNumber = 1;
    FCanvas->Unbind();
    FCanvas->MatchResolution(FMode.ResolutionY);
    FCanvas->Bind(FJob->DC);
    StartPage();
}

void TPrinter::StartPage() {
    TDib& page = *FJob->Page;
    TSurfaceLock lock(&page);
    // Every page starts white.
    for (int y = 0; y < page.Height(); ++y) std::fill_n(page.Row(y), page.Width(), 0x00FFFFFFu);
}

void TPrinter::FlushPage() {
    try {
        FJob->AddPage(*FJob->Page, FMode.ResolutionX, FMode.ResolutionY, FMode.Copies);
    } catch (...) {
        // A failed page ends the job and removes its file before the error propagates.
        DropJob();
        throw;
    }
}

void TPrinter::NewPage() {
    CheckPrinting();
    FlushPage();
    StartPage();
    ++FPageNumber;
}

void TPrinter::EndDoc() {
    CheckPrinting();
    // A throw here has already dropped the job.
    FlushPage();
    try {
        FJob->Finish();
    } catch (...) {
        DropJob();
        throw;
    }
    // After a successful Finish, Temp is empty, so this only releases the DC and the canvas
    // binding.
    DropJob();
}

void TPrinter::Abort() {
    // Without a job, FAborted is left unchanged.
    if (!FJob) return;
    DropJob();
    FAborted = true;
}

void TPrinter::DropJob() {
    if (!FJob) return;
    // The canvas is unbound before the DC it uses is deleted.
    if (FCanvas) FCanvas->Unbind();
    if (FJob->DC) DeleteDC(FJob->DC);
    FJob->DC = nullptr;
    FJob->Discard();
    FJob.reset();
    FPageNumber = 0;
}

// ---- the program's printer -------------------------------------------------------------------------

namespace {
std::unique_ptr<TPrinter>& PrinterSlot() {
    // Allocated once and never deleted, so neither the slot nor its printer is destroyed at
    // program exit.
    static auto* slot = new std::unique_ptr<TPrinter>;
    return *slot;
}
} // namespace

TPrinter* Printer() {
    auto& p = PrinterSlot();
    // Created on first use.
    if (!p) p = std::make_unique<TPrinter>();
    return p.get();
}

std::unique_ptr<TPrinter> SetPrinter(std::unique_ptr<TPrinter> printer) {
    auto& p = PrinterSlot();
    std::unique_ptr<TPrinter> old = std::move(p);
    // The caller takes ownership of the old printer. Passing nullptr empties the slot, and the
    // next Printer() call creates a new one.
    p = std::move(printer);
    return old;
}

} // namespace qel
