/*
 * Checks the bevel drawing routine, the edge panel and the picture group by comparing painted
 * pixels and layout rectangles with values the tests work out themselves. DrawBevelEdges is drawn
 * onto an offscreen bitmap and compared pixel by pixel with a model that ExpectedBevel builds for
 * every subset of edges. The control tests build a borderless red form, show it and call Settle so
 * painting finishes, then read the pixels on screen through PixelAt. Repainting after a resize is
 * checked against a reference panel of the same size, and transparency against the pixels captured
 * while the panel was hidden.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/edge_panel.h"
#include "platform/graphics/color.h"
#include "tests/foundation/desktop_fixture.h"

namespace qel {
namespace {

using testing_support::DesktopTest;

// Turns a colour constant into the value a DIB pixel read returns, so expected colours compare
// directly with GetPixel results.
uint32_t Px(TColor c) {
    return ColorRefToPixel(ColorToColorRef(c));
}

// The pixels a bevel of `width` rings on `edges` draws on a w x h area, by position: every ring k
// covers the left column (x=k, y in (k, b]), the top row (y=k, x in [k, r)), the right column
// (x=r, y in [k, b)) and the bottom row (y=b, x in [k, r]) with r = w-1-k, b = h-1-k; later
// edges of a ring overwrite earlier ones.
std::map<std::pair<int, int>, uint32_t> ExpectedBevel(int w, int h, int width, TBevelEdges edges,
                                                      uint32_t light, uint32_t dark) {
    std::map<std::pair<int, int>, uint32_t> px;
    for (int k = 0; k < width; ++k) {
        // r and b are the last column and row of ring k, both inclusive: for w = 13 and width 2,
        // ring 0 has r = 12 and ring 1 has r = 11. The write order fixes the corners: the
        // top-right pixel (r, t) is reached only by the right column, so it is dark; the
        // bottom-left (l, b) is light from the left column and then dark once the bottom row
        // overwrites it, but it stays light when only the left edge is drawn.
        int l = k, t = k, r = w - 1 - k, b = h - 1 - k;
        if (edges.Contains(beLeft))
            for (int y = t + 1; y <= b; ++y) px[{l, y}] = light;
        if (edges.Contains(beTop))
            for (int x = l; x < r; ++x) px[{x, t}] = light;
        if (edges.Contains(beRight))
            for (int y = t; y < b; ++y) px[{r, y}] = dark;
        if (edges.Contains(beBottom))
            for (int x = l; x <= r; ++x) px[{x, b}] = dark;
    }
    return px;
}

// One parameter set: the number of bevel rings and the cut that decides which side gets which
// colour.
struct BevelCase {
    int Width;
    TBevelCut Cut;
};

class BevelEdgesTest : public ::testing::TestWithParam<BevelCase> {};

TEST_P(BevelEdgesTest, EverySubsetOfEdgesIsPixelExactAndInsetsAllSides) {
    const BevelCase bc = GetParam();
    const int W = 13, H = 9;
    // A background unlike either bevel colour, so a pixel the bevel should not touch is caught
    // when it changes.
    const uint32_t back = 0x123456;
    // For a lowered cut the two colours swap, so the left and top ("light") side is drawn in the
    // shadow colour.
    const uint32_t light = Px(bc.Cut == bvLowered ? clBtnShadow : clBtnHighlight);
    const uint32_t dark = Px(bc.Cut == bvLowered ? clBtnHighlight : clBtnShadow);
    // The 16 values of the low four bits give every combination of the four edges, from none (0)
    // to all (15).
    for (uint64_t bits = 0; bits < 16; ++bits) {
        TBevelEdges edges = TBevelEdges::FromBits(bits);
        TBitmap bmp(W, H);
        TDibPtr dib = bmp.GetDib();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) dib->SetPixel(x, y, back);
        TRect r{0, 0, W, H};
        DrawBevelEdges(bmp.GetCanvas(), r, bc.Cut, bc.Width, edges);
        // GDI may batch drawing calls, so the flush makes the drawing reach the DIB before its
        // pixels are read directly.
        GdiFlush();
        // The rectangle shrinks by the width on all four sides whatever edges were drawn, even for
        // bits 0.
        EXPECT_EQ(r, (TRect{bc.Width, bc.Width, W - bc.Width, H - bc.Width})) << "edges " << bits;
        auto expected = ExpectedBevel(W, H, bc.Width, edges, light, dark);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                auto it = expected.find({x, y});
                // A pixel the model does not list must still hold the background colour.
                uint32_t want = it == expected.end() ? back : it->second;
                ASSERT_EQ(dib->GetPixel(x, y), want) << "edges " << bits << " at " << x << "," << y;
            }
    }
}

// Both cuts at widths 1 and 2; width 2 checks that the inner ring is inset by one from the outer
// one.
INSTANTIATE_TEST_SUITE_P(CutsAndWidths, BevelEdgesTest,
                         ::testing::Values(BevelCase{1, bvRaised}, BevelCase{1, bvLowered},
                                           BevelCase{2, bvRaised}, BevelCase{2, bvLowered}));

// With bvNone the rectangle is left untouched even though a width of 3 and all edges are passed.
TEST(BevelEdges, NoneDrawsNothingAndKeepsTheRectangle) {
    TBitmap bmp(10, 10);
    TRect r{0, 0, 10, 10};
    DrawBevelEdges(bmp.GetCanvas(), r, bvNone, 3, AllBevelEdges);
    EXPECT_EQ(r, (TRect{0, 0, 10, 10}));
}

class EdgePanelTest : public DesktopTest {
protected:
    // Makes a borderless form at a fixed place and size, owned by Application; its red colour is
    // what the transparency test expects to see where no sibling lies.
    TForm* MakeForm() {
        auto* f = static_cast<TForm*>(TCustomForm::CreateNew(Application));
        f->SetBorderStyle(bsNone);
        f->SetBounds(50, 40, 300, 200);
        f->SetColor(clRed);
        return f;
    }
};

TEST_F(EdgePanelTest, TopAndBottomEdgesOnScreenWithChildInsetOnAllSides) {
    TForm* form = MakeForm();
    auto* panel = new TqelEdgePanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 120, 60);
    panel->SetBevelEdges({beTop, beBottom});
    auto* child = new TqelEdgePanel(form);
    child->SetParent(panel);
    child->SetAlign(alClient);
    child->SetBevelOuter(bvNone);
    form->Show();
    Settle();
    // Expected colours for the face and the default raised outer bevel: highlight on top, shadow
    // on the bottom.
    const uint32_t face = Px(clBtnFace), light = Px(clBtnHighlight), dark = Px(clBtnShadow);
    // The content area is inset on all four sides although only two edges are drawn.
    EXPECT_EQ(child->BoundsRect(), (TRect{1, 1, 119, 59}));
    // The top row stops one short of the right edge (x 0 to 118), matching the ring model; pixel
    // 119 is checked separately below.
    for (int x = 0; x < 119; ++x) EXPECT_EQ(PixelAt(panel, x, 0), light) << x;
    for (int x = 0; x < 120; ++x) EXPECT_EQ(PixelAt(panel, x, 59), dark) << x;
    // With no left or right edge drawn, both side columns show the face colour.
    for (int y = 1; y < 59; ++y) {
        EXPECT_EQ(PixelAt(panel, 0, y), face) << y;
        EXPECT_EQ(PixelAt(panel, 119, y), face) << y;
    }
    // The top-right corner of a 120-pixel-wide panel is x = 119; only the right edge would paint
    // it, so it stays face.
    EXPECT_EQ(PixelAt(panel, 119, 0), face);
}

// With default settings the edge panel must paint exactly like a stock TPanel of the same size;
// the two sit apart on the form and are compared pixel by pixel.
TEST_F(EdgePanelTest, AllEdgesOpaqueUsesThePanelsOwnPainting) {
    TForm* form = MakeForm();
    auto* edge = new TqelEdgePanel(form);
    edge->SetParent(form);
    edge->SetBounds(10, 10, 80, 40);
    auto* plain = new TPanel(form);
    plain->SetParent(form);
    plain->SetBounds(10, 100, 80, 40);
    // An empty caption keeps text out of the stock panel so that only bevel and face are compared.
    plain->SetCaption("");
    form->Show();
    Settle();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) ASSERT_EQ(PixelAt(edge, x, y), PixelAt(plain, x, y)) << x << "," << y;
}

// Default edges are all four, the caption style is off and the control starts opaque; the
// transparent flag toggles csOpaque and the window's WS_EX_TRANSPARENT extended style.
TEST_F(EdgePanelTest, SettersStoreAndTransparencySwitchesTheOpaqueStyle) {
    TForm* form = MakeForm();
    auto* panel = new TqelEdgePanel(form);
    panel->SetParent(form);
    EXPECT_EQ(panel->GetBevelEdges(), AllBevelEdges);
    EXPECT_FALSE(panel->GetControlStyle().Contains(csSetCaption));
    EXPECT_TRUE(panel->GetControlStyle().Contains(csOpaque));
    panel->SetTransparent(true);
    EXPECT_FALSE(panel->GetControlStyle().Contains(csOpaque));
    form->Show();
    Settle();
    // The extended style is read only after Show and Settle, once the panel has a window handle.
    EXPECT_TRUE(GetWindowLongPtr(panel->Handle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    panel->SetTransparent(false);
    EXPECT_TRUE(panel->GetControlStyle().Contains(csOpaque));
    EXPECT_FALSE(GetWindowLongPtr(panel->Handle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    // A hand-built erase message sent while transparent is expected to come back with Result 1.
    TMessage erase{WM_ERASEBKGND, 0, 0, 0};
    panel->SetTransparent(true);
    panel->Dispatch(erase);
    EXPECT_EQ(erase.Result, 1);
}

// Name is used as the readable suffix of each instantiated test.
struct ResizeCase {
    const char* Name;
    TBevelEdges Edges;
    TBevelCut Inner;
    int BevelWidth;
};

// Joins the desktop fixture with gtest's parameter interface so TEST_P gets MakeForm and Settle.
class EdgePanelResizeTest : public EdgePanelTest, public ::testing::WithParamInterface<ResizeCase> {};

// A resized panel repaints whole: every pixel equals what a panel created at the new size shows,
// so no old bevel row or column stays inside the face.
TEST_P(EdgePanelResizeTest, GrownAndShrunkPanelShowsNoOldBevel) {
    const ResizeCase rc = GetParam();
    TForm* form = MakeForm();
    // The wider form leaves room for the reference panel at left 300 even at the largest width
    // (300 + 150 < 600).
    form->SetBounds(20, 20, 600, 400);
    // Both panels get identical bevel settings and differ only in left position, so any pixel
    // difference comes from the resize history.
    auto make = [&](int left) {
        auto* p = new TqelEdgePanel(form);
        p->SetParent(form);
        p->SetBevelEdges(rc.Edges);
        p->SetBevelInner(rc.Inner);
        p->SetBevelWidth(rc.BevelWidth);
        p->SetLeft(left);
        p->SetTop(10);
        return p;
    };
    TqelEdgePanel* panel = make(10);
    TqelEdgePanel* ref = make(300);
    // The tested panel starts at 100 x 50 and is painted once before the sizes below replace it.
    panel->SetBounds(10, 10, 100, 50);
    form->Show();
    Settle();
    // The sizes grow both ways (140 x 120), shrink back, narrow while getting taller (60 x 130)
    // and widen while getting shorter (150 x 40).
    const std::vector<std::pair<int, int>> sizes = {{140, 120}, {100, 50}, {60, 130}, {150, 40}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        panel->SetBounds(10, 10, w, h);
        ref->SetBounds(300, 10, w, h);
        Settle();
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (PixelAt(panel, x, y) != PixelAt(ref, x, y)) {
                    // Only the first mismatch is reported so a stale bevel does not flood the
                    // output; every mismatch is still counted.
                    if (!wrong) ADD_FAILURE() << "first stale pixel at " << x << "," << y;
                    ++wrong;
                }
        EXPECT_EQ(wrong, 0);
    }
}

// The lambda turns each case's Name into the test name suffix.
INSTANTIATE_TEST_SUITE_P(Bevels, EdgePanelResizeTest,
                         ::testing::Values(ResizeCase{"AllEdges", AllBevelEdges, bvNone, 1},
                                           ResizeCase{"TopBottom", TBevelEdges{beTop, beBottom}, bvNone, 1},
                                           ResizeCase{"RightBottomLoweredInner",
                                                      TBevelEdges{beRight, beBottom}, bvLowered, 2},
                                           ResizeCase{"AllEdgesWide", AllBevelEdges, bvLowered, 3}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A transparent panel over a sibling shows that sibling through its face (and the form beside it),
// also after it moved.
TEST_F(EdgePanelTest, TransparentPanelOverASiblingShowsTheSibling) {
    TForm* form = MakeForm();
    // The blue sibling covers form pixels x 10 to 109 and y 10 to 89; everything outside it is the
    // red form.
    auto* sibling = new TqelEdgePanel(form);
    sibling->SetParent(form);
    sibling->SetBounds(10, 10, 100, 80);
    sibling->SetColor(clBlue);
    auto* glass = new TqelEdgePanel(form);
    glass->SetParent(form);
    glass->SetTransparent(true);
    glass->SetBevelOuter(bvNone);
    glass->SetBounds(60, 40, 120, 100);
    // The glass panel starts hidden so the first capture sees only what lies beneath it.
    glass->SetVisible(false);
    form->Show();
    Settle();
    // For each position the panel is hidden and moved, the screen under it is captured, and then
    // it is shown and forced to repaint; a transparent face must reproduce the capture exactly.
    for (TPoint at : {TPoint{60, 40}, TPoint{30, 20}, TPoint{90, 50}}) {
        SCOPED_TRACE(::testing::Message() << "at " << at.X << "," << at.Y);
        glass->SetVisible(false);
        glass->SetBounds(at.X, at.Y, 120, 100);
        Settle();
        std::vector<uint32_t> beneath;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x) beneath.push_back(PixelAt(glass, x, y));
        glass->SetVisible(true);
        glass->Invalidate();
        Settle();
        int wrong = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x)
                if (PixelAt(glass, x, y) != beneath[static_cast<size_t>(y) * 120 + x]) {
                    if (!wrong)
                        ADD_FAILURE()
                            << "pixel " << x << "," << y << " shows " << std::hex << PixelAt(glass, x, y)
                            << " instead of " << beneath[static_cast<size_t>(y) * 120 + x];
                    ++wrong;
                }
        EXPECT_EQ(wrong, 0);
        // Panel pixel (10, 10) is form point (at.X + 10, at.Y + 10): for at = (90, 50) that is
        // (100, 60), inside the sibling, so blue; a point with x at or past 110, or y at or past
        // 90, would show the red form.
        EXPECT_EQ(PixelAt(glass, 10, 10), at.X + 10 < 110 && at.Y + 10 < 90 ? Px(clBlue) : Px(clRed));
    }
    // Moved while visible, it still shows what lies beneath.
    glass->SetBounds(40, 30, 120, 100);
    Settle();
    // At (40, 30), panel pixel (20, 20) is form point (60, 50), inside the sibling, while (100,
    // 80) is form point (140, 110), outside it.
    EXPECT_EQ(PixelAt(glass, 20, 20), Px(clBlue));
    EXPECT_EQ(PixelAt(glass, 100, 80), Px(clRed));
}

// ---- picture group
// ---------------------------------------------------------------------------------------------

TEST_F(EdgePanelTest, PictureGroupMarginsFollowThePictureAlignment) {
    // A new group is expected to be 300 x 150, left-justified and without an outer bevel.
    TForm* form = MakeForm();
    auto* group = new TqelPictureGroup(form);
    group->SetParent(form);
    EXPECT_EQ(group->GetWidth(), 300);
    EXPECT_EQ(group->GetHeight(), 150);
    EXPECT_EQ(group->GetAlignment(), taLeftJustify);
    EXPECT_EQ(group->GetBevelOuter(), bvNone);
    auto* child = new TqelEdgePanel(form);
    child->SetParent(group);
    child->SetAlign(alClient);
    struct Row {
        TAlignment Align;
        TRect Margins; // left, top, right, bottom
    };
    // Expected margins per picture alignment: the top margin is 80 for a centred picture and 35
    // otherwise, and the side holding the picture gets 60 against 20 on the other.
    const Row rows[] = {
        {taCenter, {20, 80, 20, 10}}, {taRightJustify, {20, 35, 60, 10}}, {taLeftJustify, {60, 35, 20, 10}}};
    for (const Row& row : rows) {
        group->SetAlignPicture(row.Align);
        EXPECT_EQ(group->GetMarginL(), row.Margins.Left);
        EXPECT_EQ(group->GetMarginT(), row.Margins.Top);
        EXPECT_EQ(group->GetMarginR(), row.Margins.Right);
        EXPECT_EQ(group->GetMarginB(), row.Margins.Bottom);
        // The client-aligned child fills the group minus the margins; for taCenter that is {20,
        // 80, 280, 140}.
        EXPECT_EQ(child->BoundsRect(), (TRect{row.Margins.Left, row.Margins.Top, 300 - row.Margins.Right,
                                              150 - row.Margins.Bottom}));
    }
    // Setting a margin directly moves the client-aligned child at once.
    group->SetMarginT(50);
    EXPECT_EQ(child->GetTop(), 50);
}

TEST_F(EdgePanelTest, PictureGroupPlacesLineAndPicture) {
    TForm* form = MakeForm();
    auto* group = new TqelPictureGroup(form);
    group->SetParent(form);
    group->SetCaption("Pictures");
    TBitmap pic(30, 20);
    group->GetPicture()->SetGraphic(&pic);
    // The test expects the group to turn on transparency for the graphic it is given.
    EXPECT_TRUE(group->GetPicture()->GetGraphic()->GetTransparent());
    form->Show();
    Settle();
    int h = 0;
    {
        // A scratch 1 x 1 bitmap with the group's font measures the caption height the layout is
        // based on.
        TBitmap b(1, 1);
        b.GetCanvas()->GetFont()->Assign(group->GetFont());
        h = b.GetCanvas()->TextHeight("W");
    }
    const int offset = 10;
    // The caption line sits at the vertical middle of the caption text, below the offset of 10.
    EXPECT_EQ(group->CaptionLineY(), offset + h / 2);
    EXPECT_EQ(group->PicturePosition(), (TPoint{offset, offset + h + offset}));
    group->SetAlignPicture(taRightJustify);
    // Right-justified, the 30-pixel picture ends 10 short of the right edge: 300 - 10 - 30 = 260.
    EXPECT_EQ(group->PicturePosition().X, 300 - offset - 30);
    group->SetAlignPicture(taCenter);
    // Centred, the picture's left is midway between the two extremes: (10 + 260) / 2 = 135.
    EXPECT_EQ(group->PicturePosition().X, (offset + 300 - offset - 30) / 2);
    Settle();
    // The caption line: shadow over highlight at the far right, past the caption text.
    int y = group->CaptionLineY();
    // Column 280 lies past the caption text; by default the line is shadow above highlight, and
    // SetLineRaised swaps the two rows.
    EXPECT_EQ(PixelAt(group, 280, y), Px(clBtnShadow));
    EXPECT_EQ(PixelAt(group, 280, y + 1), Px(clBtnHighlight));
    group->SetLineRaised(true);
    Settle();
    EXPECT_EQ(PixelAt(group, 280, y), Px(clBtnHighlight));
    EXPECT_EQ(PixelAt(group, 280, y + 1), Px(clBtnShadow));
}

// The "&Options" caption gives the accelerator o; only an Alt-qualified CM_DIALOGCHAR for that
// letter is handled, and it focuses the group's first tab-stop child.
TEST_F(EdgePanelTest, PictureGroupAcceleratorSelectsTheFirstChild) {
    TForm* form = MakeForm();
    auto* group = new TqelPictureGroup(form);
    group->SetParent(form);
    group->SetCaption("&Options");
    auto* edit = new TEdit(form);
    edit->SetParent(group);
    edit->SetTabStop(true);
    form->Show();
    Settle();
    // Without Alt key data in the message the matching letter is not taken (Result 0).
    TMessage noAlt{CM_DIALOGCHAR, 'o', 0, 0};
    group->Dispatch(noAlt);
    EXPECT_EQ(noAlt.Result, 0);
    // With Alt but a different letter the message is not taken either.
    TMessage other{CM_DIALOGCHAR, 'x', AltKeyData, 0};
    group->Dispatch(other);
    EXPECT_EQ(other.Result, 0);
    TMessage alt{CM_DIALOGCHAR, 'o', AltKeyData, 0};
    group->Dispatch(alt);
    EXPECT_EQ(alt.Result, 1);
    EXPECT_TRUE(edit->Focused());
}

} // namespace
} // namespace qel
