// The colour and font combo boxes: parsing after loading, the selected colour, swatches, font option
// normalisation and the family list.
#include <gtest/gtest.h>

#include "platform/core/colornames.h"
#include "platform/core/filer.h"
#include "platform/graphics/fontenum.h"
#include "platform/printer/printers.h"
#include "tests/platform/controls/harness.h"
#include "text/combos.h"

namespace qel {
namespace {

// Fixture with nothing of its own; each TEST_F below runs on ControlsTest.
class CombosTest : public ControlsTest {};

// Items streamed in from a form are kept only when they parse as a colour. Of the six strings,
// 'oops', the negative '-28' and '99999999999' (beyond 32 bits) are expected to go, and the padded
// ' clBlue ' is kept, leaving three.
TEST_F(CombosTest, ColourItemsAreParsedAfterLoading) {
    TForm* form = NewForm();
    auto* combo = static_cast<TqelColorComboBox*>(ReadComponent(R"(object cboColors: TqelColorComboBox
  Left = 10
  Top = 10
  Width = 120
  Items.Strings = (
    'clRed'
    '123'
    'oops'
    ' clBlue '
    '-28'
    '99999999999')
end
)",
                                                                form));
    // The item count is checked only after the combo has been given its parent.
    combo->SetParent(form);
    ASSERT_EQ(combo->GetItems()->Count(), 3);
    EXPECT_EQ(combo->GetItems()->Get(0), "clRed");
    EXPECT_EQ(combo->GetItems()->Get(1), "123");
    // Colors(i) gives the parsed value of the kept item i, so index 2 holds clBlue even though its
    // text was padded with spaces.
    EXPECT_EQ(combo->Colors(0), clRed);
    EXPECT_EQ(combo->Colors(1), TColor(123));
    EXPECT_EQ(combo->Colors(2), clBlue);
    // With no item chosen, the selected colour reads as 0.
    EXPECT_EQ(combo->GetSelectedColor(), TColor(0));
    // Setting a colour that is in the list moves ItemIndex to its item (123 gives index 1). A
    // colour not in the list (clLime) clears the index to -1.
    combo->SetSelectedColor(TColor(123));
    EXPECT_EQ(combo->GetItemIndex(), 1);
    EXPECT_EQ(combo->GetSelectedColor(), TColor(123));
    combo->SetSelectedColor(clLime);
    EXPECT_EQ(combo->GetItemIndex(), -1);
}

// A combo made in code is filled from GetColorValues in the same order, starting with clBlack. It
// is owner-drawn with fixed-height items on a clBtnFace background.
TEST_F(CombosTest, NewColourComboListsTheNamedColoursInOrder) {
    TForm* form = NewForm();
    auto* combo = Make<TqelColorComboBox>(form, "c", TRect(10, 10, 130, 30));
    std::vector<std::string> names = GetColorValues();
    ASSERT_EQ(combo->GetItems()->Count(), static_cast<int>(names.size()));
    EXPECT_EQ(combo->GetItems()->Get(0), "clBlack");
    for (int i = 0; i < combo->GetItems()->Count(); ++i)
        EXPECT_EQ(combo->GetItems()->Get(i), names[static_cast<size_t>(i)]);
    EXPECT_EQ(combo->GetColor(), clBtnFace);
    EXPECT_EQ(combo->GetStyle(), csOwnerDrawFixed);
}

TEST_F(CombosTest, SwatchIsFramedAndFilled) {
    TForm* form = NewForm();
    auto* combo = Make<TqelColorComboBox>(form, "c", TRect(10, 10, 130, 30));
    // The form is shown and messages are pumped so the control paints before its pixels are
    // counted.
    form->Show();
    combo->SetSelectedColor(clRed);
    ProcessMessages();
    // CountPixels compares against this converted pixel value, not the raw TColor.
    uint32_t red = ColorRefToPixel(ColorRef(clRed));
    // The swatch fills the edit part but the button: red inside, a frame round it.
    int whole = static_cast<int>(CountPixels(combo, red));
    EXPECT_GT(whole, 100);
    // With the name shown, the swatch shrinks. The red count must stay above 10 but fall below
    // half of the count for the whole swatch.
    combo->SetShowText(true);
    ProcessMessages();
    int withText = static_cast<int>(CountPixels(combo, red));
    EXPECT_GT(withText, 10);
    EXPECT_LT(withText, whole / 2); // only the first 2 x height pixels
    combo->SetSelectedColor(clBlack);
}

// Each case sets an option set and reads back the normalised one. Raster alone gains screen,
// printer alone gains TrueType, an empty set becomes screen plus TrueType, and screen plus vector
// is kept as it is.
TEST_F(CombosTest, FontOptionsNormalise) {
    TForm* form = NewForm();
    auto* combo = Make<TqelFontComboBox>(form, "f", TRect(10, 10, 160, 30));
    struct Case {
        TqelFontOptions set, expected;
    } cases[] = {
        {{qfsRaster}, {qfsScreen, qfsRaster}},
        {{qfsPrinter}, {qfsPrinter, qfsTrueType}},
        {{}, {qfsScreen, qfsTrueType}},
        {{qfsScreen, qfsVector}, {qfsScreen, qfsVector}},
    };
    for (const Case& c : cases) {
        combo->SetFontOptions(c.set);
        // The input bits are streamed so that a failure shows which case broke.
        EXPECT_EQ(combo->GetFontOptions().Bits(), c.expected.Bits()) << c.set.Bits();
    }
}

TEST_F(CombosTest, FamiliesFollowTheOptions) {
    TForm* form = NewForm();
    auto* combo = Make<TqelFontComboBox>(form, "f", TRect(10, 10, 160, 30));
    // The default list must be non-empty, hold Arial and be sorted. The check uses <= on
    // neighbours, so a repeated name would still pass.
    int all = combo->GetItems()->Count();
    ASSERT_GT(all, 0);
    EXPECT_GE(combo->GetItems()->IndexOf("Arial"), 0);
    for (int i = 1; i < all; ++i)
        EXPECT_LE(combo->GetItems()->Get(i - 1), combo->GetItems()->Get(i)) << i; // sorted
    // Screen plus TrueType may keep only families whose FontType has the TRUETYPE_FONTTYPE bit.
    combo->SetFontOptions({qfsScreen, qfsTrueType});
    for (int i = 0; i < combo->GetItems()->Count(); ++i)
        EXPECT_TRUE(combo->FontType(combo->GetItems()->Get(i)) & TRUETYPE_FONTTYPE);
    int trueType = combo->GetItems()->Count();
    combo->SetFontOptions({qfsScreen, qfsRaster});
    int raster = combo->GetItems()->Count();
    for (int i = 0; i < raster; ++i)
        EXPECT_TRUE(combo->FontType(combo->GetItems()->Get(i)) & RASTER_FONTTYPE);
    // Every screen family is one or the other here (no vector fonts).
    HDC dc = GetDC(nullptr);
    // A family counted in both filtered lists, or in neither, would make this sum differ from the
    // screen enumeration.
    EXPECT_EQ(trueType + raster, static_cast<int>(EnumFontFamilies(dc).size()));
    // The DC from GetDC(nullptr) is released once the enumeration is done.
    ReleaseDC(nullptr, dc);
    combo->SetFontOptions({qfsScreen, qfsVector});
    // With vector fonts asked for, the list comes out empty.
    EXPECT_EQ(combo->GetItems()->Count(), 0);
}

TEST_F(CombosTest, DroppedListShowsTheTrueTypeMark) {
    TForm* form = NewForm();
    auto* combo = Make<TqelFontComboBox>(form, "f", TRect(10, 10, 160, 30));
    // Arial must report exactly TRUETYPE_FONTTYPE, not merely have that bit set.
    EXPECT_EQ(combo->FontType("Arial"), uint32_t(TRUETYPE_FONTTYPE));
    EXPECT_EQ(combo->TrueTypeGlyph()->GetWidth(), 13);
    {
        // The glyph is drawn onto a white 20 x 20 bitmap at (2, 2). It must leave more than 5
        // black pixels, and no pixel may come out as 0xFF00FF.
        TBitmap target(20, 20);
        target.GetCanvas()->GetBrush()->SetColor(clWhite);
        target.GetCanvas()->FillRect(TRect(0, 0, 20, 20));
        target.GetCanvas()->Draw(2, 2, combo->TrueTypeGlyph());
        int black = 0, fuchsia = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                // The top byte is masked off so that only the RGB part of each 32-bit scanline
                // pixel is compared.
                uint32_t p = static_cast<uint32_t*>(target.ScanLine(y))[x] & 0xFFFFFF;
                black += p == 0;
                fuchsia += p == 0xFF00FF;
            }
        EXPECT_GT(black, 5);
        EXPECT_EQ(fuchsia, 0);
    }
    EXPECT_EQ(combo->PrinterGlyph()->GetHeight(), 13);
    form->Show();
    // Arial is selected and the list dropped so the list box paints the TrueType mark beside it.
    combo->SetItemIndex(combo->GetItems()->IndexOf("Arial"));
    combo->SetDroppedDown(true);
    ProcessMessages();
    TComboListBox* list = combo->ListBox();
    ASSERT_TRUE(list->HandleAllocated());
    // The black "T" of the mark sits in the first 15 pixels of the selected row.
    int row = combo->GetItemIndex() - list->GetTopIndex();
    TRect r = list->ItemRect(combo->GetItemIndex());
    ASSERT_GE(row, 0);
    // The strip from 2 to 15 pixels into the item rectangle passes if it holds black or grey
    // (0x808080).
    EXPECT_TRUE(AnyPixelInRect(list, TRect(r.Left + 2, r.Top, r.Left + 15, r.Bottom), 0x000000) ||
                AnyPixelInRect(list, TRect(r.Left + 2, r.Top, r.Left + 15, r.Bottom), 0x808080));
    combo->SetDroppedDown(false);
}

} // namespace
} // namespace qel

namespace qel {
namespace {

// The printer's family list must be exactly the screen's TrueType families. Each screen family
// must be TrueType or raster, the printer count must equal the TrueType count, and each printer
// family must be TrueType. Screen names must rise strictly, so no name repeats.
TEST(FontFamilies, PrinterListsScalableFamiliesOnly) {
    HDC screen = GetDC(nullptr);
    std::vector<TFontFamily> onScreen = EnumFontFamilies(screen);
    ReleaseDC(nullptr, screen);
    HDC printer = Printer()->GetHandle();
    // The comparison is only meaningful on a raster printer DC, so the test stops if the printer
    // is not one.
    ASSERT_EQ(GetDeviceCaps(printer, TECHNOLOGY), DT_RASPRINTER);
    std::vector<TFontFamily> onPrinter = EnumFontFamilies(printer);
    ASSERT_FALSE(onPrinter.empty());
    size_t scalable = 0;
    for (const TFontFamily& f : onScreen) {
        EXPECT_TRUE(f.FontType == TRUETYPE_FONTTYPE || f.FontType == RASTER_FONTTYPE) << f.Name;
        scalable += f.FontType == TRUETYPE_FONTTYPE;
    }
    EXPECT_EQ(onPrinter.size(), scalable);
    for (const TFontFamily& f : onPrinter) EXPECT_EQ(f.FontType, uint32_t(TRUETYPE_FONTTYPE)) << f.Name;
    for (size_t i = 1; i < onScreen.size(); ++i) EXPECT_LT(onScreen[i - 1].Name, onScreen[i].Name);
}

} // namespace
} // namespace qel
