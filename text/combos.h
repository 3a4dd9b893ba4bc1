#pragma once
// Owner-drawn combo boxes: colour swatches (with or without their names) and the font families of the
// screen and the printer, marked TrueType or printer fonts.
//
//   auto* colours = new TqelColorComboBox(form);      // all the named colours to start with
//   colours->SetSelectedColor(clRed);
//   auto* fonts = new TqelFontComboBox(form);
//   fonts->SetFontOptions({qfsScreen, qfsTrueType});   // scalable screen fonts only
//
// The colour items are colour identifiers ("clRed") or decimal numbers; after loading, items that are
// neither are dropped.
#include <map>
#include <memory>
#include <vector>

#include "platform/controls/combobox.h"

namespace qel {

class TqelColorComboBox : public TCustomComboBox {
    QEL_CLASS(TqelColorComboBox, TCustomComboBox)
    explicit TqelColorComboBox(TComponent* owner);

    bool GetShowText() const { return FShowText; }
    void SetShowText(bool v);
    // The colour of the selected item; 0 without a selection.
    TColor GetSelectedColor() const;
    // Selects the first item of that colour, or none.
    void SetSelectedColor(TColor v);
    // Fills Items with every named colour in the platform's order.
    virtual void LoadColorNames();
    // The colour an item names; false when it names none.
    static bool ParseColor(const std::string& text, TColor& color);
    // Drops the items that name no colour (last to first).
    void RebuildColors();
    int ColorCount() const { return static_cast<int>(FColors.size()); }
    TColor Colors(int index) const;

protected:
    void Loaded() override;
    void DrawItem(int index, TRect rect, TOwnerDrawState state) override;
    bool FShowText = false;
    std::vector<TColor> FColors; // parallel to Items once rebuilt
};

QEL_ENUM(TqelFontOption, qfsScreen, qfsPrinter, qfsTrueType, qfsDevice, qfsRaster, qfsVector)
using TqelFontOptions = Set<TqelFontOption>;

class TqelFontComboBox : public TCustomComboBox {
    QEL_CLASS(TqelFontComboBox, TCustomComboBox)
    explicit TqelFontComboBox(TComponent* owner);
    ~TqelFontComboBox() override;

    TqelFontOptions GetFontOptions() const { return FFontOptions; }
    // Without a device (screen, printer) the screen is added; without a kind, TrueType.
    void SetFontOptions(TqelFontOptions v);
    // Reads the families again.
    void RebuildFonts();
    // The font-type bits of a listed family (raster 1, device 2, TrueType 4); 0 when not listed.
    uint32_t FontType(const std::string& name) const;
    TBitmap* TrueTypeGlyph() const { return FTrueType.get(); }
    TBitmap* PrinterGlyph() const { return FPrinterGlyph.get(); }

protected:
    void Loaded() override;
    void DrawItem(int index, TRect rect, TOwnerDrawState state) override;
    TqelFontOptions FFontOptions{qfsScreen, qfsPrinter, qfsTrueType, qfsDevice, qfsRaster, qfsVector};
    std::map<std::string, uint32_t> FTypes;
    std::unique_ptr<TBitmap> FTrueType, FPrinterGlyph;
};

} // namespace qel
