#pragma once
// Print margins in inches or millimetres, and the printer page rectangle they leave:
//
//   TqelPrintMarginsUnits m;                       // 1.0 on every side, inches
//   m.SetUnits(qpuMillimeters);
//   m.SetLeft(25.37);                              // one inch in printer pixels
//   TRect page = m.PageRect();                     // on the program's printer, in its pixels
//
// Millimetres turn into pixels through 25.37 millimetres per inch (the figure stored margins were
// made with), and every margin is truncated to whole pixels. The margins are always written to form
// files, whatever their value.
#include "platform/controls/controls.h"

namespace qel {

QEL_ENUM(TqelPrintUnits, qpuInches, qpuMillimeters)

class TqelPrintMargins : public TPersistent {
    QEL_CLASS(TqelPrintMargins, TPersistent)
    TqelPrintMargins() = default;

    double GetLeft() const { return FMargins[0]; }
    void SetLeft(double v) { SetMargin(0, v); }
    double GetTop() const { return FMargins[1]; }
    void SetTop(double v) { SetMargin(1, v); }
    double GetRight() const { return FMargins[2]; }
    void SetRight(double v) { SetMargin(2, v); }
    double GetBottom() const { return FMargins[3]; }
    void SetBottom(double v) { SetMargin(3, v); }
    TqelPrintUnits GetUnits() const { return FUnits; }
    // Announces the change when the unit changes (the margins keep their numbers).
    void SetUnits(TqelPrintUnits v);

    // From other print margins: the four margins and the unit, then one change notice.
    void Assign(TPersistent* source) override;

    // The page rectangle on a printer device context, in its pixels, relative to the printable area.
    TRect PageRectOn(HDC printerDC) const;
    // The page rectangle on the program's printer.
    TRect PageRect() const;

    // The margins as the page setup call takes them: thousandths of an inch or hundredths of a
    // millimetre, rounded to the nearest unit (left, top, right, bottom).
    TRect DialogRect() const;
    // Takes margins back from such a rectangle and announces the change once.
    void SetDialogRect(const TRect& r);

    TNotifyEvent GetOnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent e) { FOnChange = e; }

protected:
    virtual void Change();
    void SetMargin(int index, double v);
    double FMargins[4] = {1.0, 1.0, 1.0, 1.0};
    TqelPrintUnits FUnits = qpuInches;
    TNotifyEvent FOnChange;
};

// The margins with their unit published as Units.
class TqelPrintMarginsUnits : public TqelPrintMargins {
    QEL_CLASS(TqelPrintMarginsUnits, TqelPrintMargins)
    TqelPrintMarginsUnits() = default;
};

} // namespace qel
