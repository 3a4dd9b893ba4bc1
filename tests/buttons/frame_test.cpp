// Button frames ring by ring for every style and look, popup faces, the Win31 corners, the checkered
// pattern fill and the shared pattern brushes.
#include <string>

#include "glyph_support.h"

using namespace qel;
using namespace qel::testing_support;

namespace {

constexpr COLORREF kFill = RGB(90, 100, 110);
constexpr COLORREF kGrey222 = RGB(222, 222, 222);

enum TLook { Up, Hot, Down };

// Colours by letter: H highlight, S shadow, D dark shadow, L 3-D light, W window frame, G the light grey
// of the grey rings, F the fill.
uint32_t Letter(char c) {
    switch (c) {
    case 'H': return Px(kHighlight);
    case 'S': return Px(kShadow);
    case 'D': return Px(kDkShadow);
    case 'L': return Px(kLight);
    case 'W': return Px(kFrame);
    case 'G': return Px(kGrey222);
    default: return Px(kFill);
    }
}

struct TFrameCase {
    TqelButtonStyle Style;
    TLook Look;
    bool Focused;
    const char* Left;   // colours from the left edge inward, at mid height
    const char* Bottom; // colours from the bottom edge upward, at mid width
    TRect Inset;        // face rectangle inset from the client (left, top, right, bottom)
};

const TFrameCase kFrames[] = {
    {qbsThin, Up, false, "HF", "SF", {1, 1, 1, 1}},
    {qbsThin, Hot, false, "HF", "SF", {1, 1, 1, 1}},
    {qbsThin, Down, false, "SF", "HF", {1, 1, 1, 1}},
    {qbsThinBlack, Up, false, "HF", "DF", {1, 1, 1, 1}},
    {qbsThinBlack, Hot, false, "HF", "DF", {1, 1, 1, 1}},
    {qbsThinBlack, Down, false, "DF", "HF", {1, 1, 1, 1}},
    {qbsThinGray, Up, false, "GF", "SF", {1, 1, 1, 1}},
    {qbsThinGray, Hot, false, "GF", "SF", {1, 1, 1, 1}},
    {qbsThinGray, Down, false, "SF", "GF", {1, 1, 1, 1}},
    {qbsThinHighlight, Up, false, "HF", "SF", {1, 1, 1, 1}},
    {qbsThinHighlight, Hot, false, "HF", "DF", {1, 1, 1, 1}},
    {qbsThinHighlight, Down, false, "DF", "HF", {1, 1, 1, 1}},
    {qbsMidHighlight, Up, false, "HF", "SF", {1, 1, 1, 1}},
    {qbsMidHighlight, Hot, false, "HGF", "DSF", {2, 2, 2, 2}},
    {qbsMidHighlight, Down, false, "DSF", "HGF", {2, 2, 2, 2}},
    {qbsThickHighlight, Up, false, "HF", "SSF", {1, 1, 1, 2}},
    {qbsThickHighlight, Hot, false, "HGF", "SDSF", {2, 2, 2, 3}},
    {qbsThickHighlight, Down, false, "DSF", "HGF", {2, 2, 2, 2}},
    {qbsFramed, Up, false, "SHF", "HSF", {2, 2, 2, 2}},
    {qbsFramed, Hot, false, "SHF", "HSF", {2, 2, 2, 2}},
    {qbsFramed, Down, false, "SSF", "HHF", {2, 2, 2, 2}},
    {qbsFramedBlack, Up, false, "DHF", "HDF", {2, 2, 2, 2}},
    {qbsFramedBlack, Hot, false, "DHF", "HDF", {2, 2, 2, 2}},
    {qbsFramedBlack, Down, false, "DDF", "HHF", {2, 2, 2, 2}},
    {qbsFramedRaised, Up, false, "DHGF", "HDSF", {3, 3, 3, 3}},
    {qbsFramedRaised, Hot, false, "DHGF", "HDSF", {3, 3, 3, 3}},
    {qbsFramedRaised, Down, false, "SSF", "HHF", {2, 2, 2, 2}},
    {qbsFramedHighlight, Up, false, "SHF", "HSF", {2, 2, 2, 2}},
    {qbsFramedHighlight, Hot, false, "SHGF", "HSSF", {3, 3, 3, 3}},
    {qbsFramedHighlight, Down, false, "SSF", "HHF", {2, 2, 2, 2}},
    {qbsFramedBlackHighlight, Up, false, "DHF", "HDF", {2, 2, 2, 2}},
    {qbsFramedBlackHighlight, Hot, false, "DHGF", "HDSF", {3, 3, 3, 3}},
    {qbsFramedBlackHighlight, Down, false, "DDF", "HHF", {2, 2, 2, 2}},
    {qbsRecessed, Up, false, "SFHF", "HFSF", {3, 3, 3, 3}},
    {qbsRecessed, Hot, false, "SFHF", "HFSF", {3, 3, 3, 3}},
    {qbsRecessed, Down, false, "SSF", "HHF", {2, 2, 2, 2}},
    {qbsRecessedBlack, Up, false, "DFHF", "HFDF", {3, 3, 3, 3}},
    {qbsRecessedBlack, Hot, false, "DFHF", "HFDF", {3, 3, 3, 3}},
    {qbsRecessedBlack, Down, false, "DDF", "HHF", {2, 2, 2, 2}},
    {qbsRecessedRaised, Up, false, "DFHGF", "HFDSF", {4, 4, 4, 4}},
    {qbsRecessedRaised, Hot, false, "DFHGF", "HFDSF", {4, 4, 4, 4}},
    {qbsRecessedRaised, Down, false, "SSF", "HHF", {2, 2, 2, 2}},
    {qbsRecessedHighlight, Up, false, "SFHF", "HFSF", {3, 3, 3, 3}},
    {qbsRecessedHighlight, Hot, false, "SFHGF", "HFSSF", {4, 4, 4, 4}},
    {qbsRecessedHighlight, Down, false, "SSF", "HHF", {2, 2, 2, 2}},
    {qbsRecessedBlackHighlight, Up, false, "DFHF", "HFDF", {3, 3, 3, 3}},
    {qbsRecessedBlackHighlight, Hot, false, "DFHGF", "HFDSF", {4, 4, 4, 4}},
    {qbsRecessedBlackHighlight, Down, false, "DDF", "HHF", {2, 2, 2, 2}},
    // The new look: a soft raised outer edge and an inner shadow on the bottom and right only.
    {qbsNew, Up, false, "HF", "DSF", {1, 1, 2, 2}},
    {qbsNew, Hot, false, "HF", "DSF", {1, 1, 2, 2}},
    {qbsNew, Up, true, "WHF", "WDSF", {2, 2, 3, 3}},
    {qbsNew, Down, false, "DSF", "HLF", {2, 2, 2, 2}},
    {qbsNew, Down, true, "WSF", "WSF", {2, 2, 2, 2}},
    {qbsAutoDetect, Up, false, "HF", "DSF", {1, 1, 2, 2}},
    // The older look: a black ring, then two raised rings, or a shadow on the top and left when down.
    {qbsWin31, Up, false, "WHHF", "WSSF", {3, 3, 3, 3}},
    {qbsWin31, Hot, true, "WWHHF", "WWSSF", {4, 4, 4, 4}},
    {qbsWin31, Down, false, "WSF", "WF", {2, 2, 1, 1}},
    {qbsWin31, Down, true, "WWSF", "WWF", {3, 3, 2, 2}},
};

std::string Describe(const TFrameCase& c) {
    static const char* looks[] = {"up", "hot", "down"};
    return EnumInfo<TqelButtonStyle>().NameOf(c.Style) + " " + looks[c.Look] + (c.Focused ? " focused" : "");
}

// Draws the frame in a 24x20 client at (3,2) of a 30x26 surface.
TRect DrawFrame(TMemorySurface& s, TqelButtonStyle style, TLook look, bool focused, bool popup,
                bool corners = false) {
    PatBlt(s.DC, 0, 0, s.Width(), s.Height(), BLACKNESS);
    TCanvas canvas;
    canvas.SetHandle(s.DC);
    TRect face;
    DrawButtonFrame(&canvas, TRect(3, 2, 27, 22), style, face, nullptr, ToColor(kFill), bfmSolid, focused,
                    look == Down, corners, look == Hot, popup);
    canvas.SetHandle(nullptr);
    return face;
}

void ExpectRings(TMemorySurface& s, const char* left, const char* bottom) {
    for (int i = 0; left[i]; ++i) EXPECT_EQ(s.Dib->GetPixel(3 + i, 12), Letter(left[i])) << "left ring " << i;
    for (int i = 0; bottom[i]; ++i)
        EXPECT_EQ(s.Dib->GetPixel(15, 21 - i), Letter(bottom[i])) << "bottom ring " << i;
}

} // namespace

TEST_F(GlyphTest, FramesRingByRing) {
    TMemorySurface s(30, 26);
    for (const auto& c : kFrames) {
        SCOPED_TRACE(Describe(c));
        for (bool popup : {false, true}) {
            SCOPED_TRACE(popup ? "popup" : "not popup");
            const TRect face = DrawFrame(s, c.Style, c.Look, c.Focused, popup);
            if (popup && c.Look == Up && !c.Focused) {
                // A popup face that is neither hot, down nor focused has no frame.
                EXPECT_EQ(face, TRect(3, 2, 27, 22));
                ExpectRings(s, "F", "F");
            } else {
                EXPECT_EQ(face,
                          TRect(3 + c.Inset.Left, 2 + c.Inset.Top, 27 - c.Inset.Right, 22 - c.Inset.Bottom));
                ExpectRings(s, c.Left, c.Bottom);
            }
            // Nothing outside the client, except the underline that starts one pixel left of the face.
            EXPECT_EQ(s.Dib->GetPixel(2, 12), 0u);
            EXPECT_EQ(s.Dib->GetPixel(15, 22), 0u);
            EXPECT_EQ(s.Dib->GetPixel(27, 12), 0u);
        }
    }
}

TEST_F(GlyphTest, AutoDetectFollowsThePlatformLook) {
    TMemorySurface s(30, 26);
    NewStyleControls = false;
    const TRect face = DrawFrame(s, qbsAutoDetect, Up, false, false);
    NewStyleControls = true;
    EXPECT_EQ(face, TRect(6, 5, 24, 19));
    ExpectRings(s, "WHHF", "WSSF");
}

TEST_F(GlyphTest, Win31CornersTakeTheColour) {
    TMemorySurface s(30, 26);
    DrawFrame(s, qbsWin31, Up, false, false, true);
    for (TPoint p : {TPoint(3, 2), TPoint(26, 2), TPoint(3, 21), TPoint(26, 21)})
        EXPECT_EQ(s.Dib->GetPixel(p.X, p.Y), Px(kFill)) << p.X << "," << p.Y;
    EXPECT_EQ(s.Dib->GetPixel(4, 2), Px(kFrame));
    DrawFrame(s, qbsWin31, Up, false, false, false);
    EXPECT_EQ(s.Dib->GetPixel(3, 2), Px(kFrame));
}

TEST_F(GlyphTest, FillModes) {
    TMemorySurface s(30, 26);
    TCanvas canvas;
    canvas.SetHandle(s.DC);
    TqelBrushPattern* pattern = GetBrushPattern(ToColor(kFill));
    TRect face;
    for (int mode : {bfmSolid, bfmPattern, bfmNone}) {
        SCOPED_TRACE(mode);
        PatBlt(s.DC, 0, 0, 30, 26, BLACKNESS);
        DrawButtonFrame(&canvas, TRect(3, 2, 27, 22), qbsThin, face, pattern->GetBitmap(), ToColor(kFill),
                        mode, false, false, false, false, true);
        // The checker starts at the client's corner: highlight where column and row parity agree.
        for (int y = 2; y < 6; ++y)
            for (int x = 3; x < 7; ++x) {
                uint32_t want = mode == bfmNone                                      ? 0u
                                : mode == bfmSolid || ((x - 3) & 1) != ((y - 2) & 1) ? Px(kFill)
                                                                                     : Px(kHighlight);
                EXPECT_EQ(s.Dib->GetPixel(x, y), want) << x << "," << y;
            }
    }
    // Without a pattern bitmap, mode 1 fills solid.
    DrawButtonFrame(&canvas, TRect(3, 2, 27, 22), qbsThin, face, nullptr, ToColor(kFill), bfmPattern, false,
                    false, false, false, true);
    EXPECT_EQ(s.Dib->GetPixel(3, 2), Px(kFill));
    EXPECT_EQ(s.Dib->GetPixel(4, 2), Px(kFill));
    // The canvas brush carries no pattern afterwards.
    EXPECT_EQ(canvas.GetBrush()->GetBitmap(), nullptr);
    canvas.SetHandle(nullptr);
    ReleaseBrushPattern(pattern);
}

TEST_F(GlyphTest, PatternsAreSharedAndFollowSystemColours) {
    const int before = BrushPatternCount();
    TqelBrushPattern* a = GetBrushPattern(clBtnFace);
    TqelBrushPattern* b = GetBrushPattern(clBtnFace);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(BrushPatternCount(), before + 1);
    TDibPtr d = a->GetBitmap()->GetDib();
    ASSERT_EQ(d->Width(), 8);
    ASSERT_EQ(d->Height(), 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(d->GetPixel(x, y), ((x & 1) == (y & 1)) ? Px(kHighlight) : Px(clBtnFace))
                << x << "," << y;
    // New system colours: a new requester gets a pattern of the new colours, the holders keep theirs.
    const int idx[] = {COLOR_BTNHIGHLIGHT};
    const COLORREF val[] = {RGB(1, 2, 3)};
    ASSERT_TRUE(SetSysColors(1, idx, val));
    TqelBrushPattern* c = GetBrushPattern(clBtnFace);
    EXPECT_NE(c, a);
    EXPECT_EQ(c->GetBitmap()->GetDib()->GetPixel(0, 0), 0x010203u);
    EXPECT_EQ(a->GetBitmap()->GetDib()->GetPixel(0, 0), Px(kHighlight));
    ReleaseBrushPattern(a);
    EXPECT_EQ(BrushPatternCount(), before + 2);
    ReleaseBrushPattern(b);
    EXPECT_EQ(BrushPatternCount(), before + 1);
    ReleaseBrushPattern(c);
    EXPECT_EQ(BrushPatternCount(), before);
    ReleaseBrushPattern(nullptr);
}
