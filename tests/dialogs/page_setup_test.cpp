/*
 * Tests for the page setup component and its margin objects. They cover how margins turn into
 * printer pixel rectangles and into the platform dialog's integer units, change notices and
 * Assign, how options are normalised and mapped to flags, and writing to form files. They also run
 * the dialog modally: a script installed through OnModal before Execute drives the form when it
 * comes up. The fixture gives each test its own printer and answers message dialogs through a
 * dialog hook. The last test checks the raw PageSetupDlg call and the device-names block helpers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "dialogs/page_setup_dialog.h"
#include "platform/controls/commdlg.h"
#include "platform/controls/forms.h"
#include "platform/core/filer.h"
#include "platform/graphics/gdi.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// A fresh program printer for each test, so settings changed by one do not leak into the next.
struct PrinterScope {
    // Keeps whatever SetPrinter hands back so the destructor can put it back, leaving the global
    // printer as it was before the scope.
    PrinterScope() : Saved(SetPrinter(nullptr)) {}
    ~PrinterScope() { SetPrinter(std::move(Saved)); }
    std::unique_ptr<TPrinter> Saved;
};

// Fixture for tests that run the dialog; members are built before SetUp and destroyed after the
// test, so the printer swap covers the whole run.
struct PageSetupTest : ControlsTest {
    PrinterScope Printer_;
    std::vector<std::string> Messages;
    void SetUp() override {
        // Any MessageDlg request is recorded in Messages and answered with mrOk without showing
        // anything; every other kind of request gets -1.
        SetDialogHook([this](TDialogRequest& r) {
            if (r.Kind == "MessageDlg") {
                Messages.push_back(r.Text);
                return static_cast<int>(mrOk);
            }
            return -1;
        });
    }
    // Must be called before Execute: the script runs when the application raises its modal-begin
    // event, with the modal form as its argument.
    void OnModal(std::function<void(TCustomForm*)> script) {
        Application->SetOnModalBegin(
            TNotifyEvent([script](TObject* f) { script(static_cast<TCustomForm*>(f)); }));
    }
    // The platform dialog's controls while it is up.
    static TEdit* MarginEdit(TCustomForm* f, int i) {
        // The edits are the platform dialog's; find them by walking its components.
        int seen = 0;
        // Only edits that have both a parent and a grandparent are counted, and i is zero-based in
        // component order; if fewer than i+1 such edits exist the result is nullptr.
        for (int k = 0; k < f->ComponentCount(); ++k)
            if (auto* e = dynamic_cast<TEdit*>(f->Components(k)))
                if (e->GetParent() && e->GetParent()->GetParent() && seen++ == i) return e;
        return nullptr;
    }
};

// ---- margins ---------------------------------------------------------------------------------------------

TEST(PrintMargins, PageRectangleAtPrinterResolutions) {
    // The pixel rectangle follows the printer's current resolution: for example, 1 inch at 300 dpi
    // is 300 pixels and 0.5 inch is 150.
    PrinterScope scope;
    struct Case {
        int dpi;
        TqelPrintUnits units;
        double margin;
        // Expected inset on every side, since each case sets all four margins to the same value.
        int pixels; // the margin in pixels
    };
    const Case cases[] = {
        {96, qpuMillimeters, 25.37, 96},    {300, qpuMillimeters, 25.37, 300},
        {600, qpuMillimeters, 25.37, 600},  {1200, qpuMillimeters, 25.37, 1200},
        {1200, qpuMillimeters, 25.4, 1201}, {300, qpuInches, 1.0, 300},
        {300, qpuInches, 0.5, 150},         {600, qpuInches, 0.0015, 0},
        {96, qpuMillimeters, 10, 37},
    };
    for (const Case& c : cases) {
        // Labels any failure with the resolution and margin of the case that produced it.
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.margin);
        // Both axes get the same resolution, so one pixel count fits all four sides.
        Printer()->SetResolution(c.dpi, c.dpi);
        TqelPrintMargins m;
        m.SetUnits(c.units);
        m.SetLeft(c.margin);
        m.SetTop(c.margin);
        m.SetRight(c.margin);
        m.SetBottom(c.margin);
        const int w = Printer()->GetPageWidth(), h = Printer()->GetPageHeight();
        // The rectangle is the page shrunk by the margin on each side, measured from the printer's
        // page width and height.
        EXPECT_EQ(m.PageRect(), (TRect{c.pixels, c.pixels, w - c.pixels, h - c.pixels}));
    }
}

TEST(PrintMargins, PageRectangleTakesThePhysicalOffsets) {
    // A memory DC whose capabilities are set by hand, so the margins are measured against a page
    // that has no printer behind it.
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    SetDeviceCaps(dc, LOGPIXELSX, 300);
    SetDeviceCaps(dc, LOGPIXELSY, 600);
    SetDeviceCaps(dc, PHYSICALWIDTH, 2550);
    SetDeviceCaps(dc, PHYSICALHEIGHT, 6600);
    SetDeviceCaps(dc, PHYSICALOFFSETX, 50);
    SetDeviceCaps(dc, PHYSICALOFFSETY, 70);
    // Units are left at the default, inches.
    TqelPrintMargins m;
    m.SetLeft(1.0);
    m.SetTop(0.5);
    m.SetRight(2.0);
    m.SetBottom(0.25);
    // Left and right through the horizontal resolution, top and bottom through the vertical one.
    EXPECT_EQ(m.PageRectOn(dc), (TRect{300 - 50, 300 - 70, 2550 - 600 - 50, 6600 - 150 - 70}));
    // Frees the memory DC created at the start of the test.
    DeleteDC(dc);
}

// Dialog values are thousandths of an inch or hundredths of a millimetre: 1.005 in becomes 1005,
// and 12.5 mm becomes 1250.
TEST(PrintMargins, DialogRectangleBothWays) {
    struct Case {
        TqelPrintUnits units;
        double margin;
        int dialog;
    };
    const Case cases[] = {
        {qpuMillimeters, 12.5, 1250}, {qpuMillimeters, 2.3, 230}, {qpuInches, 1.005, 1005},
        {qpuInches, 1.0, 1000},       {qpuInches, 0.0, 0},        {qpuMillimeters, 25.37, 2537},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.margin);
        TqelPrintMargins m;
        m.SetUnits(c.units);
        m.SetLeft(c.margin);
        m.SetBottom(c.margin);
        const int one = c.units == qpuInches ? 1000 : 100; // the untouched 1.0 margins
        // Only left and bottom were set, so top and right keep the 1.0 default scaled by the unit.
        EXPECT_EQ(m.DialogRect(), (TRect{c.dialog, one, one, c.dialog}));
    }
    TqelPrintMargins m;
    m.SetUnits(qpuMillimeters);
    int changes = 0;
    m.SetOnChange(TNotifyEvent([&](TObject*) { ++changes; }));
    // In millimetres, 1000, 250, 1 and 0 hundredths read back as 10.0, 2.5, 0.01 and 0.0 mm. All
    // four values change, yet only one notice is raised.
    m.SetDialogRect({1000, 250, 1, 0});
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(m.GetLeft(), 10.0);
    EXPECT_DOUBLE_EQ(m.GetTop(), 2.5);
    EXPECT_DOUBLE_EQ(m.GetRight(), 0.01);
    EXPECT_DOUBLE_EQ(m.GetBottom(), 0.0);
}

TEST(PrintMargins, ChangeNoticesAndAssign) {
    TqelPrintMarginsUnits a;
    int changes = 0;
    a.SetOnChange(TNotifyEvent([&](TObject*) { ++changes; }));
    // The default left margin is already 1.0, so setting it again is not a change.
    a.SetLeft(1.0); // unchanged: no notice
    EXPECT_EQ(changes, 0);
    a.SetLeft(2.0);
    a.SetUnits(qpuMillimeters);
    // The second call repeats the current unit, so the count stays at two: one for SetLeft(2.0),
    // one for the unit switch.
    a.SetUnits(qpuMillimeters);
    EXPECT_EQ(changes, 2);
    TqelPrintMargins b;
    b.SetTop(3.0);
    b.SetRight(4.0);
    // Left comes back to 1.0 because b still holds its default, and the unit returns to inches.
    a.Assign(&b); // four margins and the unit, one notice
    EXPECT_EQ(changes, 3);
    EXPECT_DOUBLE_EQ(a.GetLeft(), 1.0);
    EXPECT_DOUBLE_EQ(a.GetTop(), 3.0);
    EXPECT_DOUBLE_EQ(a.GetRight(), 4.0);
    EXPECT_EQ(a.GetUnits(), qpuInches);
    TFont font;
    // Assigning from an object that is not a margin set throws EConvertError.
    EXPECT_THROW(a.Assign(&font), EConvertError);
}

// ---- the component ----------------------------------------------------------------------------------------

TEST(PageSetupDialogOptions, NormalisedBothWays) {
    struct Case {
        TqelPageSetupOptions before;
        TqelPageSetupOptions set;
        TqelPageSetupOptions expected;
    };
    const TqelPageSetupOptions all3{qpsDefaultMinMargins, qpsUseMargins, qpsUseMinMargins};
    // Read from the cases: if a set contains both DefaultMinMargins and UseMinMargins, the result
    // depends on what was held before. When DefaultMinMargins was already held it is dropped and
    // the Use pair stays. Otherwise DefaultMinMargins stays and both Use options go. Sets without
    // that clash, and other options such as ShowHelp, pass through unchanged.
    const Case cases[] = {
        {{qpsUseMargins}, all3, {qpsDefaultMinMargins}},
        {{qpsDefaultMinMargins}, all3, {qpsUseMargins, qpsUseMinMargins}},
        {{qpsUseMargins}, {qpsUseMargins, qpsUseMinMargins}, {qpsUseMargins, qpsUseMinMargins}},
        {{qpsUseMargins}, {qpsDefaultMinMargins, qpsUseMargins}, {qpsDefaultMinMargins, qpsUseMargins}},
        {{}, all3 + qpsShowHelp, {qpsDefaultMinMargins, qpsShowHelp}},
    };
    for (const Case& c : cases) {
        TqelPageSetupDialog dlg(nullptr);
        dlg.SetOptions(c.before);
        // The options set earlier matter, so each case starts from its own fresh dialog.
        dlg.SetOptions(c.set);
        EXPECT_EQ(dlg.GetOptions(), c.expected);
    }
}

TEST(PageSetupDialogOptions, FlagsOfEveryOption) {
    struct Case {
        TqelPageSetupOption option;
        DWORD flag;
    };
    const Case cases[] = {
        {qpsDefaultMinMargins, 0x0},    {qpsDisableMargins, 0x10},
        {qpsDisableOrientation, 0x100}, {qpsDisablePagePainting, 0x80000},
        {qpsDisablePaper, 0x200},       {qpsDisablePrinter, 0x20},
        {qpsUseMargins, 0x2},           {qpsUseMinMargins, 0x1},
        {qpsShowHelp, 0x800},           {qpsHideNetworkBtn, 0x200000},
    };
    for (const Case& c : cases) {
        TqelPageSetupDialog dlg(nullptr);
        dlg.SetOptions({c.option});
        // Each option adds its own bit to two bits that are always present. qpsDefaultMinMargins
        // adds nothing, and the unit bit is 0x4 for inches.
        EXPECT_EQ(dlg.Flags(), 0x2000u | 0x4u | c.flag) << int(c.option);
        dlg.SetUnits(qpuMillimeters);
        // Switching to millimetres swaps only the unit bit to 0x8; the option's bit is unchanged.
        EXPECT_EQ(dlg.Flags(), 0x2000u | 0x8u | c.flag) << int(c.option);
    }
}

TEST(PageSetupDialogOptions, UnitsGoIntoBothMargins) {
    TqelPageSetupDialog dlg(nullptr);
    int changes = 0;
    dlg.GetMargins()->SetOnChange(TNotifyEvent([&](TObject*) { ++changes; }));
    dlg.GetMinMargins()->SetOnChange(TNotifyEvent([&](TObject*) { ++changes; }));
    // The dialog's unit is pushed into both margin sets, and each raises its own notice, so the
    // count goes to two. Repeating the same unit adds none.
    dlg.SetUnits(qpuMillimeters);
    EXPECT_EQ(dlg.GetMargins()->GetUnits(), qpuMillimeters);
    EXPECT_EQ(dlg.GetMinMargins()->GetUnits(), qpuMillimeters);
    EXPECT_EQ(changes, 2);
    dlg.SetUnits(qpuMillimeters);
    EXPECT_EQ(changes, 2);
}

TEST(PageSetupDialogOptions, MarginsAlwaysWrittenToFormFiles) {
    ControlsTestScope scope;
    auto* owner = new TComponent(nullptr);
    owner->SetName("Holder");
    auto* dlg = new TqelPageSetupDialog(owner);
    dlg->SetName("Setup");
    dlg->GetMargins()->SetLeft(0.0);
    dlg->SetUnits(qpuMillimeters);
    dlg->SetHelpContext(7);
    // Margin values are written even when they equal their defaults, while Options at its default
    // is left out of the text.
    const std::string text = WriteComponent(dlg);
    // Default values included.
    for (const char* s : {"Margins.Left = 0", "Margins.Top = 1", "MinMargins.Bottom = 1",
                          "Units = qpuMillimeters", "HelpContext = 7"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    EXPECT_EQ(text.find("Options"), std::string::npos) << text;
    auto* copy = new TqelPageSetupDialog(owner);
    // Reading the text into a second dialog must restore the margin values and the unit.
    ReadComponentText(text, copy);
    EXPECT_DOUBLE_EQ(copy->GetMargins()->GetLeft(), 0.0);
    EXPECT_EQ(copy->GetMinMargins()->GetUnits(), qpuMillimeters);
    // Both dialogs were created with owner, and neither is deleted separately.
    delete owner;
}

TEST_F(PageSetupTest, OkReadsMarginsBackAndMakesThePrinterCurrent) {
    TForm* main = NewForm();
    main->SetBounds(10, 10, 300, 200);
    main->Show();
    Application->SetMainForm(main);
    TqelPageSetupDialog dlg(nullptr);
    dlg.SetUnits(qpuMillimeters);
    dlg.GetMargins()->SetLeft(12.5);
    int shows = 0, closes = 0;
    TRect shownAt;
    HWND during = nullptr;
    dlg.SetOnShow(TNotifyEvent([&](TObject*) { ++shows; }));
    dlg.SetOnClose(TNotifyEvent([&](TObject*) { ++closes; }));
    bool mainEnabledDuring = true;
    OnModal([&](TCustomForm* f) {
        // During the run the dialog has a window handle and the main form is disabled; both are
        // checked after Execute returns.
        during = dlg.Handle();
        shownAt = f->BoundsRect();
        mainEnabledDuring = IsWindowEnabled(main->Handle());
        TEdit* left = nullptr;
        for (int k = 0; k < f->ComponentCount(); ++k)
            if (auto* e = dynamic_cast<TEdit*>(f->Components(k)); e && e->GetText() == "12.5") left = e;
        // The left margin edit is found by its text, which means the 1250 hundredths were shown as
        // millimetres.
        ASSERT_NE(left, nullptr); // 1250 hundredths shown as 12.5 mm
        left->SetText("10");
        auto* landscape = dynamic_cast<TRadioButton*>(f->FindComponent("LandscapeButton"));
        // The landscape button is looked up by name first, then by caption.
        if (!landscape)
            for (int k = 0; k < f->ComponentCount(); ++k)
                if (auto* r = dynamic_cast<TRadioButton*>(f->Components(k));
                    r && r->GetCaption().find("andscape") != std::string::npos)
                    landscape = r;
        ASSERT_NE(landscape, nullptr);
        landscape->SetChecked(true);
        // Return confirms the dialog, so Execute reads the edited margin and the orientation back.
        PressKey(VK_RETURN);
    });
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_NE(during, nullptr);
    // After the run the handle is cleared and the main form is enabled again.
    EXPECT_EQ(dlg.Handle(), nullptr);
    EXPECT_FALSE(mainEnabledDuring);
    EXPECT_TRUE(IsWindowEnabled(main->Handle()));
    EXPECT_DOUBLE_EQ(dlg.GetMargins()->GetLeft(), 10.0);
    EXPECT_DOUBLE_EQ(dlg.GetMargins()->GetTop(), 1.0);
    EXPECT_EQ(Printer()->GetOrientation(), poLandscape);
    // Centred on the monitor, at a third of the free height.
    EXPECT_EQ(shownAt.Left, (1024 - shownAt.Width()) / 2);
    // For example, a 400-pixel-wide dialog would sit at left (1024−400)/2 = 312.
    EXPECT_EQ(shownAt.Top, (768 - shownAt.Height()) / 3);
}

TEST_F(PageSetupTest, CancelKeepsMarginsAndPrinter) {
    TqelPageSetupDialog dlg(nullptr);
    dlg.GetMargins()->SetRight(0.75);
    Printer()->SetOrientation(poPortrait);
    int changes = 0;
    dlg.GetMargins()->SetOnChange(TNotifyEvent([&](TObject*) { ++changes; }));
    OnModal([&](TCustomForm* f) {
        for (int k = 0; k < f->ComponentCount(); ++k)
            if (auto* r = dynamic_cast<TRadioButton*>(f->Components(k));
                r && r->GetCaption().find("andscape") != std::string::npos)
                r->SetChecked(true);
        // Escape cancels: the landscape choice and the margins must not reach the printer or the
        // margin set.
        PressKey(VK_ESCAPE);
    });
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(changes, 0);
    EXPECT_DOUBLE_EQ(dlg.GetMargins()->GetRight(), 0.75);
    EXPECT_EQ(Printer()->GetOrientation(), poPortrait);
}

TEST_F(PageSetupTest, WithoutUseMarginsOkStillOverwritesTheMargins) {
    TqelPageSetupDialog dlg(nullptr);
    dlg.SetOptions({});
    dlg.GetMargins()->SetLeft(3.0);
    // With no options the dialog is not given the margins, so confirming still replaces them with
    // the dialog's own defaults.
    OnModal([&](TCustomForm*) { PressKey(VK_RETURN); });
    ASSERT_TRUE(dlg.Execute());
    // The dialog's own default margins (an inch) come back.
    EXPECT_DOUBLE_EQ(dlg.GetMargins()->GetLeft(), 1.0);
}

TEST_F(PageSetupTest, HelpRequestTakenOnlyWithAHelpContext) {
    // A zero context makes the application answer the help message with 0 and never call OnHelp;
    // 42 makes it answer non-zero and call OnHelp.
    for (int context : {0, 42}) {
        SCOPED_TRACE(context);
        std::vector<intptr_t> helped;
        Application->SetOnHelp(THelpEvent([&](uint16_t, intptr_t data, bool& callHelp, bool& result) {
            helped.push_back(data);
            callHelp = false;
            result = true;
        }));
        TqelPageSetupDialog dlg(nullptr);
        dlg.SetOptions({qpsUseMargins, qpsShowHelp});
        dlg.SetHelpContext(context);
        bool answered = false;
        OnModal([&](TCustomForm* f) {
            auto* help = dynamic_cast<TButton*>(f->FindComponent("HelpButton"));
            ASSERT_NE(help, nullptr);
            // The dialog asks its owner, the application's window, for help.
            LRESULT r = SendMessage(Application->Handle(), RegisterWindowMessage(HELPMSGSTRING),
                                    reinterpret_cast<WPARAM>(f->Handle()), 0);
            answered = r != 0;
            ClickControl(help, 5, 5);
            PressKey(VK_ESCAPE);
        });
        dlg.Execute();
        EXPECT_EQ(answered, context != 0);
        // The script makes two help requests, the sent message and the button click, so a non-zero
        // context expects two calls.
        EXPECT_EQ(helped.size(), context != 0 ? 2u : 0u);
        // After the run the hook is gone.
        EXPECT_EQ(SendMessage(Application->Handle(), RegisterWindowMessage(HELPMSGSTRING), 0, 0), 0);
        // Cleared before the next pass, because the handler refers to this pass's local vector.
        Application->SetOnHelp(nullptr);
    }
}

// The runner throws, so TaskModalDialog's cleanup can be checked on the exception path.
struct ThrowingDialog : TqelPageSetupDialog {
    using TqelPageSetupDialog::TqelPageSetupDialog;
    bool Run(PAGESETUPDLG& psd) {
        return TaskModalDialog([](PAGESETUPDLG*) -> bool { throw std::runtime_error("broken"); }, psd);
    }
};

// Even with a help context set and an exception thrown, the forms must be enabled again, focus
// must return to b, and the help hook must be gone.
TEST_F(PageSetupTest, TaskModalRunRestoresWindowsOnAnException) {
    TForm* a = NewForm();
    TForm* b = NewForm();
    a->Show();
    b->Show();
    ProcessMessages();
    b->SetFocus();
    ProcessMessages();
    HWND focus = GetFocus();
    ThrowingDialog dlg(nullptr);
    dlg.SetHelpContext(9);
    PAGESETUPDLG psd;
    EXPECT_THROW(dlg.Run(psd), std::runtime_error);
    EXPECT_TRUE(IsWindowEnabled(a->Handle()));
    EXPECT_TRUE(IsWindowEnabled(b->Handle()));
    EXPECT_EQ(GetFocus(), focus);
    EXPECT_EQ(SendMessage(Application->Handle(), RegisterWindowMessage(HELPMSGSTRING), 0, 0), 0);
}

TEST(PageSetupCall, RefusesABadStructureAndBadBlocks) {
    ControlsTestScope scope;
    PrinterScope printer;
    // A null pointer is refused outright.
    EXPECT_FALSE(PageSetupDlg(nullptr));
    PAGESETUPDLG psd;
    psd.lStructSize = 12;
    EXPECT_FALSE(PageSetupDlg(&psd));
    // A wrong structure size is reported as CDERR_STRUCTSIZE.
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
    psd.lStructSize = sizeof psd;
    HGLOBAL junk = GlobalAlloc(GHND, 5);
    psd.hDevNames = junk;
    EXPECT_FALSE(PageSetupDlg(&psd));
    // A five-byte block is too small to be a device-names block, so setup fails with
    // CDERR_INITIALIZATION and the handle is left as it was.
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_INITIALIZATION));
    EXPECT_EQ(psd.hDevNames, junk); // left as it was
    GlobalFree(junk);
    // A names block whose offsets point outside it.
    HGLOBAL names = MakeDevNames("drv", "dev", "port");
    auto* p = static_cast<uint16_t*>(GlobalLock(names));
    // The second 16-bit offset now points far past the end of the block, so reading the names must
    // fail.
    p[1] = 500;
    GlobalUnlock(names);
    std::string a, b, c;
    EXPECT_FALSE(ReadDevNames(names, a, b, c));
    GlobalFree(names);
    names = MakeDevNames("drv", "dev", "port");
    ASSERT_TRUE(ReadDevNames(names, a, b, c));
    EXPECT_EQ(a, "drv");
    EXPECT_EQ(b, "dev");
    EXPECT_EQ(c, "port");
    // Eight header bytes (four 16-bit offsets), then "drv", "dev" and "port", each with its
    // terminating null: 8+4+4+5 = 21.
    EXPECT_EQ(GlobalSize(names), 8u + 3 + 3 + 4 + 3);
    GlobalFree(names);
}

} // namespace
} // namespace qel
