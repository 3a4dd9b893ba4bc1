// The printer: settings and the device resolution, refused misuse, and documents written as PDF that
// pdftoppm renders back with the drawn text where it was drawn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/gdi.h"
#include "platform/printer/printers.h"
#include "tests/platform/printer/pdf_render.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

class PrinterTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent runs in separate folders. remove_all first clears
        // anything left by an earlier run with the same id.
        FDir = fs::temp_directory_path() / ("qel_printer_test_" + std::to_string(getpid()));
        fs::remove_all(FDir);
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }
    std::string Path(const std::string& name) const { return (FDir / name).string(); }
    // Files in the folder (temporary ones included): nothing may be left behind.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        // Sorted, so the list can be compared with an exact expected vector.
        for (const auto& e : fs::directory_iterator(FDir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path FDir;
};

using namespace testing_pdf;

TEST_F(PrinterTest, SettingsAndTheDeviceResolution) {
    TPrinter p;
    EXPECT_EQ(TPrinter::DefaultPrinterName(), "PDF");
    ASSERT_GE(p.GetPrinters()->Count(), 1);
    EXPECT_EQ(p.GetPrinters()->Get(0), "PDF");
    EXPECT_EQ(p.GetPrinterIndex(), -1);
    EXPECT_FALSE(p.GetPrinting());
    EXPECT_FALSE(p.GetAborted());
    struct TCase {
        const char* Name;
        TPrinterOrientation Orientation;
        int Dpi;
        int Width, Height; // device pixels
    };
    // Pixel sizes are A4 (210 x 297 mm) rounded to the nearest pixel. At 600 dpi, 210 / 25.4 * 600
    // = 4960.6 becomes 4961, and at 72 dpi 841.9 becomes 842.
    const TCase cases[] = {
        {"A4 portrait at 300 dpi", poPortrait, 300, 2480, 3508},
        {"A4 landscape at 300 dpi", poLandscape, 300, 3508, 2480},
        {"A4 portrait at 600 dpi", poPortrait, 600, 4961, 7016},
        {"A4 landscape at 72 dpi", poLandscape, 72, 842, 595},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        p.SetOrientation(c.Orientation);
        p.SetResolution(c.Dpi, c.Dpi);
        EXPECT_EQ(p.GetPageWidth(), c.Width);
        EXPECT_EQ(p.GetPageHeight(), c.Height);
        HDC dc = p.GetHandle();
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.Dpi);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.Dpi);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.Width);
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.Height);
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), c.Width);
        EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
        EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), c.Orientation == poPortrait ? 210 : 297);
        // Fonts are sized for the printer: 12 points is 12/72 of an inch at its resolution.
        p.GetCanvas()->GetFont()->SetSize(12);
        int h = p.GetCanvas()->TextHeight("Hg");
        // The text height must fall within 80% to 160% of the nominal size. At 300 dpi, 12 points
        // is 50 pixels, so 40 < h < 80.
        EXPECT_GT(h, c.Dpi * 12 / 72 * 8 / 10);
        EXPECT_LT(h, c.Dpi * 12 / 72 * 16 / 10);
    }
    // Paper size is in tenths of a millimetre. At 300 dpi, 215.9 x 279.4 mm gives 2550 x 3300
    // pixels.
    p.SetPaperSize(2159, 2794); // Letter, given either way round
    p.SetOrientation(poPortrait);
    p.SetResolution(300, 300);
    EXPECT_EQ(p.GetPageWidth(), 2550);
    EXPECT_EQ(p.GetPageHeight(), 3300);
    p.SetPaperSize(2794, 2159);
    // Swapped dimensions still give the portrait width: orientation, not argument order, decides
    // which side is wide.
    EXPECT_EQ(p.GetPageWidth(), 2550);
    std::string device, driver, port;
    p.SetFileName("/somewhere/out.pdf");
    p.GetPrinter(device, driver, port);
    EXPECT_EQ(device, "PDF");
    // The output file is reported as the port.
    EXPECT_EQ(port, "/somewhere/out.pdf");
    p.SetPrinter("PDF", driver, Path("x.pdf"));
    EXPECT_EQ(p.GetFileName(), Path("x.pdf"));
    EXPECT_EQ(p.GetPrinterIndex(), 0);
    // Index -1 goes back to the default printer, as on a new TPrinter.
    p.SetPrinterIndex(-1);
    // The program's printer is one object.
    EXPECT_EQ(Printer(), Printer());
}

// Margins in hundredths of a millimetre give the page inside them in device pixels.
TEST_F(PrinterTest, MarginRectFollowsPaperOrientationAndResolution) {
    struct TCase {
        const char* Name;
        int Dpi;
        TPrinterOrientation Orientation;
        TRect Margins;
        TRect Expected;
    };
    // A4 at 100 dpi is 827 x 1169 pixels; 2540 is an inch.
    const TCase cases[] = {
        {"no margins", 100, poPortrait, TRect{0, 0, 0, 0}, TRect{0, 0, 827, 1169}},
        {"an inch all round", 100, poPortrait, TRect{2540, 2540, 2540, 2540}, TRect{100, 100, 727, 1069}},
        {"each side its own", 300, poPortrait, TRect{1270, 2540, 5080, 0}, TRect{150, 300, 1880, 3508}},
        {"turned paper", 100, poLandscape, TRect{2540, 1270, 0, 2540}, TRect{100, 50, 1169, 727}},
        {"rounded to the nearest pixel", 72, poPortrait, TRect{1058, 1040, 0, 0}, TRect{30, 29, 595, 842}},
        {"margins wider than the paper: the whole page", 100, poPortrait, TRect{20000, 0, 2000, 0},
         TRect{0, 0, 827, 1169}},
        {"margins taller than the paper: the whole page", 100, poLandscape, TRect{0, 10000, 0, 11000},
         TRect{0, 0, 1169, 827}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPrinter p;
        p.SetResolution(c.Dpi, c.Dpi);
        p.SetOrientation(c.Orientation);
        p.SetMargins(c.Margins);
        EXPECT_EQ(p.GetMargins(), c.Margins);
        EXPECT_EQ(p.GetMarginRect(), c.Expected);
    }
}

TEST_F(PrinterTest, MisuseRaisesThePrinterError) {
    struct TCase {
        const char* Name;
        std::function<void(TPrinter&)> Act;
        const char* Message; // start of the message
    };
    // The nested folders do not exist, so the file cannot be created.
    const std::string missingDir = Path("no/such/folder/out.pdf");
    const TCase cases[] = {
        {"EndDoc without BeginDoc", [](TPrinter& p) { p.EndDoc(); }, "Printer is not currently printing"},
        {"NewPage without BeginDoc", [](TPrinter& p) { p.NewPage(); }, "Printer is not currently printing"},
        {"no output file", [](TPrinter& p) { p.SetFileName(""), p.BeginDoc(); }, "No output file chosen"},
        {"folder that does not exist", [&](TPrinter& p) { p.SetFileName(missingDir), p.BeginDoc(); },
         "Cannot create file"},
        {"BeginDoc twice", [](TPrinter& p) { p.BeginDoc(), p.BeginDoc(); }, "Printing in progress"},
        {"orientation while printing", [](TPrinter& p) { p.BeginDoc(), p.SetOrientation(poLandscape); },
         "Printing in progress"},
        {"resolution while printing", [](TPrinter& p) { p.BeginDoc(), p.SetResolution(600, 600); },
         "Printing in progress"},
        {"file while printing", [](TPrinter& p) { p.BeginDoc(), p.SetFileName("other.pdf"); },
         "Printing in progress"},
        {"printer index out of range", [](TPrinter& p) { p.SetPrinterIndex(5); },
         "Printer index out of range"},
        {"unknown printer", [](TPrinter& p) { p.SetPrinter("Plotter", "", ""); }, "Printer \"Plotter\""},
        {"no copies", [](TPrinter& p) { p.SetCopies(0); }, "Copies must be"},
        {"resolution too low", [](TPrinter& p) { p.SetResolution(10, 300); }, "Printer resolution"},
        {"resolution too high", [](TPrinter& p) { p.SetResolution(300, 100000); }, "Printer resolution"},
        {"paper too small", [](TPrinter& p) { p.SetPaperSize(0, 2970); }, "Paper size"},
        {"negative margin",
         [](TPrinter& p) {
             p.SetMargins(TRect{0, -1, 0, 0});
         },
         "Margins must be"},
        {"margin beyond a metre",
         [](TPrinter& p) {
             // 100001 hundredths of a millimetre is just over one metre.
             p.SetMargins(TRect{0, 0, 100001, 0});
         },
         "Margins must be"},
        {"margins while printing", [](TPrinter& p) { p.BeginDoc(), p.SetMargins(TRect{}); },
         "Printing in progress"},
        {"page beyond memory",
         [](TPrinter& p) { p.SetResolution(1200, 1200), p.SetPaperSize(10000, 10000), p.BeginDoc(); },
         "The page is too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPrinter p;
        p.SetFileName(Path("misuse.pdf"));
        try {
            // Act must throw; reaching the next line means it did not.
            c.Act(p);
            ADD_FAILURE() << "no exception";
        } catch (const EPrinter& e) {
            // rfind at position 0 checks that the message starts with the expected text.
            EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
        }
        // The printer is still usable, and a started document still completes.
        if (!p.GetPrinting()) {
            p.SetResolution(72, 72);
            p.SetPaperSize(2100, 2970);
            p.SetFileName(Path("after.pdf"));
            p.BeginDoc();
        }
        p.EndDoc();
        EXPECT_FALSE(p.GetPrinting());
    }
    // Only finished documents are in the folder: no partial or temporary files.
    for (const auto& f : Files()) EXPECT_TRUE(f == "after.pdf" || f == "misuse.pdf") << f;
}

TEST_F(PrinterTest, AbortLeavesNoFileAndKeepsAnOlderOne) {
    const std::string file = Path("kept.pdf");
    { std::ofstream(file) << "an older file"; }
    TPrinter p;
    p.SetFileName(file);
    p.BeginDoc();
    p.GetCanvas()->TextOut(100, 100, "dropped");
    p.NewPage();
    EXPECT_EQ(p.GetPageNumber(), 2);
    p.Abort();
    EXPECT_TRUE(p.GetAborted());
    EXPECT_FALSE(p.GetPrinting());
    // Abort resets the page count to 0 and ends printing, so EndDoc then refuses.
    EXPECT_EQ(p.GetPageNumber(), 0);
    EXPECT_THROW(p.EndDoc(), EPrinter);
    std::ifstream in(file);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "an older file");
    // No temporary file survives the aborted document.
    EXPECT_EQ(Files(), std::vector<std::string>{"kept.pdf"});
    // A new document clears Aborted and replaces the file.
    p.BeginDoc();
    EXPECT_FALSE(p.GetAborted());
    p.EndDoc();
    std::ifstream again(file, std::ios::binary);
    std::string head(5, '\0');
    again.read(head.data(), 5);
    // The new document replaced the old text with a PDF, which starts with "%PDF-".
    EXPECT_EQ(head, "%PDF-");
}

TEST_F(PrinterTest, ThreePagesRenderBackWithTheirText) {
    if (!HaveTool("pdftoppm") || !HaveTool("pdfinfo"))
        GTEST_SKIP()
            << "pdftoppm/pdfinfo (Debian package poppler-utils) not installed: the PDF cannot be rendered";
    // The space is why every shell command below quotes the path.
    const std::string file = Path("three pages.pdf"); // a space in the name on purpose
    TPrinter p;
    p.SetFileName(file);
    p.SetTitle("Three pages");
    p.BeginDoc();
    TCanvas* c = p.GetCanvas();
    const std::vector<std::string> words = {"ONE", "TWO", "THREE"};
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) p.NewPage();
        EXPECT_EQ(p.GetPageNumber(), static_cast<int>(i) + 1);
        c->GetFont()->SetSize(72);
        c->GetFont()->SetColor(clBlack);
        c->GetBrush()->SetStyle(bsClear);
        // At the 300 dpi the page sizes imply (2480 x 3508), 300 pixels is one inch.
        c->TextOut(300, 300, words[i]); // one inch from the top left corner
        // A bar one inch high whose width counts the page: 1, 2, 3 inches.
        c->GetBrush()->SetStyle(bsSolid);
        c->GetBrush()->SetColor(clBlack);
        // The bar spans y 1500..1800, that is 5 to 6 inches down.
        c->FillRect(TRect(300, 1500, 300 + 300 * static_cast<int>(i + 1), 1800));
    }
    p.EndDoc();
    ASSERT_TRUE(fs::exists(file));
    const auto size = fs::file_size(file);
    // Three 2480 x 3508 pages are 100 MB as raw pixels; compressed they are small.
    EXPECT_LT(size, 3u * 1024 * 1024) << size;
    const std::string quoted = "'" + file + "'";
    const std::string info = RunCommand("pdfinfo " + quoted + " 2>&1");
    EXPECT_EQ(InfoField(info, "Pages"), "3") << info;
    EXPECT_EQ(InfoField(info, "Title"), "Three pages") << info;
    // The page size in points is pixels / dpi * 72: 2480 / 300 * 72 = 595.2 and 3508 / 300 * 72 =
    // 841.92. Only the first 12 characters are compared.
    EXPECT_EQ(InfoField(info, "Page size").substr(0, 12), "595.2 x 841.") << info;

    // Rendered at 30 dpi: the text's inch lies at 30..60 px, the bars at y 150..180.
    ASSERT_EQ(std::system(("pdftoppm -gray -r 30 " + quoted + " '" + Path("page") + "'").c_str()), 0);
    std::vector<TGrey> pages(3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        // pdftoppm numbers its outputs as prefix-1.pgm, prefix-2.pgm and so on.
        ASSERT_TRUE(ReadPgm(Path("page-" + std::to_string(i + 1) + ".pgm"), pages[i]));
        const TGrey& g = pages[i];
        EXPECT_EQ(g.Width, 248);
        // A4 at 30 dpi is 248.0 x 350.8 pixels, rounded to 248 x 351.
        EXPECT_EQ(g.Height, 351);
        // The word is there, below and right of its origin, and nowhere above or left of it.
        EXPECT_GT(g.Dark(30, 30, 248, 70), 60);
        EXPECT_EQ(g.Dark(0, 0, 248, 28), 0);
        EXPECT_EQ(g.Dark(0, 0, 28, 140), 0);
        // The bar: solid where drawn, white beyond its end.
        const int end = 30 + 30 * (i + 1);
        // Inset by two pixels from every bar edge to skip antialiased borders. Rows 152..178 are
        // 26 rows; for page 1, end is 60, so 26 columns give 676 dark pixels.
        EXPECT_EQ(g.Dark(32, 152, end - 2, 178), (end - 2 - 32) * 26);
        EXPECT_EQ(g.Dark(end + 2, 145, 248, 185), 0);
        // Nothing at all is drawn below the bar.
        EXPECT_EQ(g.Dark(0, 190, 248, 351), 0);
    }
    // Each page shows its own word.
    auto word = [](const TGrey& g) {
        std::vector<bool> bits;
        for (int y = 30; y < 70; ++y)
            for (int x = 30; x < 248; ++x) bits.push_back(g.At(x, y) < 128);
        return bits;
    };
    EXPECT_NE(word(pages[0]), word(pages[1]));
    EXPECT_NE(word(pages[1]), word(pages[2]));
}

TEST_F(PrinterTest, CopiesAndLandscapeShowInTheFile) {
    if (!HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo (Debian package poppler-utils) not installed";
    TPrinter p;
    p.SetFileName(Path("copies.pdf"));
    p.SetCopies(2);
    p.SetOrientation(poLandscape);
    p.SetResolution(150, 150);
    p.BeginDoc();
    p.GetCanvas()->TextOut(10, 10, "first");
    p.NewPage();
    p.GetCanvas()->TextOut(10, 10, "second");
    p.EndDoc();
    const std::string info = RunCommand("pdfinfo '" + Path("copies.pdf") + "' 2>&1");
    // Two copies of two pages give four pages in the file.
    EXPECT_EQ(InfoField(info, "Pages"), "4") << info;
    // Landscape at 150 dpi is 1754 x 1240 pixels, which is 841.92 x 595.2 points.
    EXPECT_EQ(InfoField(info, "Page size").substr(0, 12), "841.92 x 595") << info;
}

} // namespace
} // namespace qel
