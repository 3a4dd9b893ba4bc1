/*
 * Keeps four page margins (left, top, right, bottom) as decimals in inches or millimetres, and
 * converts them to printer pixels for drawing and to the integer rectangle of the page setup call.
 * Each setter and Assign ends in at most one Change, which fires OnChange.
 */
#include "dialogs/print_margins.h"

#include <cmath>

#include "platform/graphics/gdi.h"
#include "platform/printer/printers.h"

namespace qel {

// The margins are written whatever their value (no default).
QEL_IMPLEMENT_CLASS(TqelPrintMargins, [](auto& c) {
    c.Property("Left", &TqelPrintMargins::GetLeft, &TqelPrintMargins::SetLeft).NoDefault();
    c.Property("Top", &TqelPrintMargins::GetTop, &TqelPrintMargins::SetTop).NoDefault();
    c.Property("Right", &TqelPrintMargins::GetRight, &TqelPrintMargins::SetRight).NoDefault();
    c.Property("Bottom", &TqelPrintMargins::GetBottom, &TqelPrintMargins::SetBottom).NoDefault();
})

QEL_IMPLEMENT_CLASS(TqelPrintMarginsUnits, [](auto& c) {
    c.Property("Units", &TqelPrintMarginsUnits::GetUnits, &TqelPrintMarginsUnits::SetUnits)
        .Default(qpuInches);
})

namespace {
// Millimetres per inch for margins given in millimetres.
constexpr double kMillimetresPerInch = 25.37;

// Truncates: 0.5 inch at 600 dpi gives 300 pixels, 0.3333 inch gives 199.
int MarginPixels(double margin, TqelPrintUnits units, int dpi) {
    double px = units == qpuInches ? margin * dpi : margin * dpi / kMillimetresPerInch;
    return static_cast<int>(std::trunc(px));
}
} // namespace

void TqelPrintMargins::Change() {
    if (FOnChange) FOnChange(this);
}

void TqelPrintMargins::SetMargin(int index, double v) {
    // Equal values return early, so OnChange fires only on a real change.
    if (FMargins[index] == v) return;
    FMargins[index] = v;
    Change();
}

void TqelPrintMargins::SetUnits(TqelPrintUnits v) {
    // Only the unit changes, not the numbers: a margin of 1 inch reads as 1 millimetre afterwards.
    if (v == FUnits) return;
    FUnits = v;
    Change();
}

void TqelPrintMargins::Assign(TPersistent* source) {
    if (auto* m = dynamic_cast<TqelPrintMargins*>(source)) {
        // Fields are copied directly so OnChange fires once, not per margin.
        for (int i = 0; i < 4; ++i) FMargins[i] = m->FMargins[i];
        FUnits = m->FUnits;
        Change();
        return;
    }
    TPersistent::Assign(source);
}

TRect TqelPrintMargins::PageRectOn(HDC dc) const {
    const int dx = GetDeviceCaps(dc, LOGPIXELSX), dy = GetDeviceCaps(dc, LOGPIXELSY);
    const int width = GetDeviceCaps(dc, PHYSICALWIDTH), height = GetDeviceCaps(dc, PHYSICALHEIGHT);
    const int offX = GetDeviceCaps(dc, PHYSICALOFFSETX), offY = GetDeviceCaps(dc, PHYSICALOFFSETY);
    TRect r;
    // Device coordinates start at the printable area, so the physical offset is subtracted.
    // Example: 600 dpi, width 5100, offset 100 and 1-inch side margins give Left 500, Right 4400.
    r.Left = MarginPixels(FMargins[0], FUnits, dx) - offX;
    r.Top = MarginPixels(FMargins[1], FUnits, dy) - offY;
    r.Right = width - MarginPixels(FMargins[2], FUnits, dx) - offX;
    r.Bottom = height - MarginPixels(FMargins[3], FUnits, dy) - offY;
    return r;
}

TRect TqelPrintMargins::PageRect() const {
    return PageRectOn(Printer()->GetHandle());
}

TRect TqelPrintMargins::DialogRect() const {
    const double factor = FUnits == qpuInches ? 1000.0 : 100.0;
    // Rounded, not truncated: 2.3 mm is 230 hundredths although 2.3 * 100 is 229.99...
    auto unitsOf = [&](double v) { return static_cast<int>(std::nearbyint(v * factor)); };
    // Example: 0.75 inch becomes 750 thousandths.
    return {unitsOf(FMargins[0]), unitsOf(FMargins[1]), unitsOf(FMargins[2]), unitsOf(FMargins[3])};
}

void TqelPrintMargins::SetDialogRect(const TRect& r) {
    const double factor = FUnits == qpuInches ? 1000.0 : 100.0;
    // Example: 1250 in millimetres becomes 12.5; OnChange fires even when nothing changed.
    FMargins[0] = r.Left / factor;
    FMargins[1] = r.Top / factor;
    FMargins[2] = r.Right / factor;
    FMargins[3] = r.Bottom / factor;
    Change();
}

} // namespace qel
