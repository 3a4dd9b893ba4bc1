#pragma once
// A multi-band colour gradient in five directions. The bands are drawn one by one (qgdDraw), drawn once
// into a small square buffer that is stretched over the target (qgdStretch), or left to the system's
// gradient fill (qgdWinAPI). With DrawBuffered the result is kept in a bitmap of the target's size and
// only copied while nothing changed.
//
//   TqelGradient g;
//   g.SetColorFrom(clBlue); g.SetColorTo(clBlack); g.SetColorCount(64);
//   g.SetDirection(ddCenter);
//   g.SetDrawBuffered(true);            // repaints copy the buffer
//   g.Draw(canvas, control->GetClientRect());
//
// Band i (1..ColorCount) has the channels nearest(i / ColorCount * (to - from) + from), halves going to
// the even neighbour; its extent along the direction is computed in the same order of operations, so a
// band count that does not divide the size places the boundaries exactly as stored settings expect.
#include <memory>

#include "platform/core/events.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/gdi.h"
#include "platform/graphics/graphics.h"

namespace qel {

QEL_ENUM(TqelDrawDirection, ddVertical, ddHorizontal, ddLRDiagonal, ddRLDiagonal, ddCenter)
QEL_ENUM(TqelGradientDrawMethod, qgdDraw, qgdStretch, qgdWinAPI)
// 1..236 colour bands.
using TqelColorCount = int;
inline constexpr TqelColorCount MinColorCount = 1;
inline constexpr TqelColorCount MaxColorCount = 236;

// The system gradient fill as looked up at run time.
using TqelGradientFillProc = bool (*)(HDC, const TRIVERTEX*, UINT, const void*, UINT, UINT);
// Looks the system gradient fill up once per process; null when the system has none.
TqelGradientFillProc SystemGradientFill();
// Replaces what the lookup found (null: as if the system had none); for systems and tests that must
// take the band-drawing fallback. Returns the previous value.
TqelGradientFillProc SetSystemGradientFill(TqelGradientFillProc proc);

class TqelGradient : public TPersistent {
    QEL_CLASS(TqelGradient, TPersistent)
    TqelGradient();
    ~TqelGradient() override;
    TqelGradient(const TqelGradient&) = delete;
    TqelGradient& operator=(const TqelGradient&) = delete;

    TqelColorCount GetColorCount() const { return FColorCount; }
    // Values outside 1..236 raise ERangeError and leave the gradient as it was.
    void SetColorCount(TqelColorCount value);
    TqelDrawDirection GetDirection() const { return FDirection; }
    void SetDirection(TqelDrawDirection value);
    bool GetDrawBuffered() const { return FDrawBuffered; }
    // Off while the method is qgdStretch falls back to qgdDraw; off frees the buffer, on makes it.
    void SetDrawBuffered(bool value);
    TqelGradientDrawMethod GetDrawMethod() const { return FDrawMethod; }
    // qgdStretch switches DrawBuffered on. Neither this nor SetDrawBuffered fires OnChange: they change
    // how the gradient is drawn, not what it looks like.
    void SetDrawMethod(TqelGradientDrawMethod value);
    TColor GetColorTo() const { return FColorTo; }
    void SetColorTo(TColor value);
    TColor GetColorFrom() const { return FColorFrom; }
    void SetColorFrom(TColor value);

    // Copies ColorCount, the colours and Direction from another gradient and fires this one's OnChange.
    void Assign(TPersistent* source) override;

    // Draws into `rect` of the canvas or of a raw device context. An empty rectangle draws nothing.
    void Draw(TCanvas* canvas, const TRect& rect);
    void Draw(HDC dc, const TRect& rect);

    // The colour of band `i` (1..ColorCount) as a COLORREF; ColorFrom's and ColorTo's low three bytes
    // are used as they are (system colour constants are not resolved).
    COLORREF BandColor(int i) const;
    // The method Draw uses now: qgdWinAPI counts as qgdDraw when the system has no gradient fill.
    TqelGradientDrawMethod EffectiveMethod() const;
    // The buffer bitmap (null unless DrawBuffered) and whether it must be rendered again.
    TBitmap* Buffer() const { return FBuffer.get(); }
    bool NeedsRender() const { return FChanged; }

    TNotifyEvent GetOnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent e) { FOnChange = e; }

private:
    struct TRGB {
        int R = 0, G = 0, B = 0;
    };
    static TRGB Components(TColor color);
    void ColorsChanged();
    void Changed();
    // Renders with `method` (qgdDraw/qgdStretch band drawing, qgdWinAPI the system fill) into `rect`.
    void Render(HDC dc, const TRect& rect, TqelGradientDrawMethod method);
    void RenderBands(HDC dc, const TRect& rect);
    void RenderSystem(HDC dc, const TRect& rect, TqelGradientFillProc fill);

    bool FChanged = true;
    TqelColorCount FColorCount = MaxColorCount;
    TqelDrawDirection FDirection = ddVertical;
    bool FDrawBuffered = false;
    TqelGradientDrawMethod FDrawMethod = qgdDraw;
    TColor FColorTo = static_cast<TColor>(0);
    TColor FColorFrom = static_cast<TColor>(0xFF0000);
    TRGB FFrom, FTo, FMiddle;
    std::unique_ptr<TBitmap> FBuffer;
    TNotifyEvent FOnChange;
};

} // namespace qel
