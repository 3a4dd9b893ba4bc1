#pragma once
// Button faces: the frame painter for the nineteen button styles and the shared checkered brushes that
// latched buttons fill their face with.
//
//   TRect face;
//   DrawButtonFrame(canvas, client, qbsMidHighlight, face, nullptr, clBtnFace, bfmSolid, false,
//                   /*down*/ false, false, /*hot*/ true, /*popup*/ true);
//   // glyph and caption go inside `face`
#include <memory>

#include "buttons/button_glyph.h"

namespace qel {

// Whether the platform draws controls in the new (three-dimensional) look; qbsAutoDetect follows it.
// QEL's platform always does; tests switch it to reach the older look.
inline bool NewStyleControls = true;

// Fill modes of DrawButtonFrame.
enum TqelButtonFill : int {
    bfmSolid = 0,   // the colour
    bfmPattern = 1, // the pattern bitmap as brush (the colour when there is none)
    bfmNone = 2     // nothing
};

// Fills and frames a button face in `client`; `faceRect` receives what lies inside the frame. With
// `popup` set the frame appears only while the button is down, hot or focused. The pattern is laid
// from the client rectangle's top-left corner, wherever the button is.
void DrawButtonFrame(TCanvas* canvas, const TRect& client, TqelButtonStyle style, TRect& faceRect,
                     TBitmap* pattern, TColor color, int fillMode, bool focused, bool down, bool corners,
                     bool hot, bool popup);

// An 8 x 8 checkered brush bitmap for one colour: the colour, and the button-highlight colour where
// column and row have the same parity. Shared and reference-counted.
class TqelBrushPattern : public TObject {
    QEL_CLASS(TqelBrushPattern, TObject)
    explicit TqelBrushPattern(TColor color);
    TBitmap* GetBitmap() const { return FBitmap.get(); }
    TColor GetColor() const { return FColor; }
    int GetRefCount() const { return FRefCount; }

private:
    friend TqelBrushPattern* GetBrushPattern(TColor color);
    friend void ReleaseBrushPattern(TqelBrushPattern* pattern);
    std::unique_ptr<TBitmap> FBitmap;
    TColor FColor;
    COLORREF FFace, FHighlight; // the colours it was built with
    int FRefCount = 0;
};

// The live pattern of the colour, or a new one; the caller holds a reference. A pattern built before the
// system colours changed is not handed out again: its holders keep it until they release it.
TqelBrushPattern* GetBrushPattern(TColor color);
// Drops a reference; the last one frees the pattern. Null is ignored.
void ReleaseBrushPattern(TqelBrushPattern* pattern);
// Patterns alive now.
int BrushPatternCount();

} // namespace qel
