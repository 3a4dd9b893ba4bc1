// Rotated labels: offsets and border lines by angle, bounds of the turned caption with its margins,
// the kept centre, and the light and dark copies of an embossed caption read back from the screen.
#include <gtest/gtest.h>

#include "platform/core/filer.h"
#include "tests/platform/controls/harness.h"
#include "text/labels.h"

namespace qel {
namespace {

class RotLabelTest : public ControlsTest {
protected:
    TqelRotLabel* NewLabel(TForm* form, const std::string& caption) {
        auto* l = new TqelRotLabel(form);
        l->SetParent(form);
        l->SetLeft(100);
        l->SetTop(100);
        l->SetCaption(caption);
        return l;
    }
    static TPoint Centre(TControl* c) {
        return {c->GetLeft() + c->GetWidth() / 2, c->GetTop() + c->GetHeight() / 2};
    }
};

TEST(RotLabelTables, EffectOffsetByAngle) {
    struct Case {
        int Angle;
        TPoint Want;
    } cases[] = {{0, {2, 2}},     {45, {2, 2}},   {46, {2, -2}},  {135, {2, -2}}, {136, {-2, -2}},
                 {225, {-2, -2}}, {226, {-2, 2}}, {315, {-2, 2}}, {316, {2, 2}},  {359, {2, 2}}};
    for (const Case& c : cases) EXPECT_EQ(TqelRotLabel::EffectOffset(c.Angle, 2), c.Want) << c.Angle;
    EXPECT_EQ(TqelRotLabel::EffectOffset(90, -1), TPoint(-1, 1));
}

TEST(RotLabelTables, BorderPolylinesByAngle) {
    using L = std::array<int, 3>;
    struct Case {
        int Angle;
        L First, Second;
    } cases[] = {{0, {3, 0, 1}, {1, 2, 3}},   {44, {3, 0, 1}, {1, 2, 3}},  {45, {0, 1, 2}, {2, 3, 0}},
                 {134, {0, 1, 2}, {2, 3, 0}}, {135, {1, 2, 3}, {3, 0, 1}}, {224, {1, 2, 3}, {3, 0, 1}},
                 {225, {2, 3, 0}, {0, 1, 2}}, {314, {2, 3, 0}, {0, 1, 2}}, {315, {3, 0, 1}, {1, 2, 3}},
                 {359, {3, 0, 1}, {1, 2, 3}}};
    for (const Case& c : cases) {
        EXPECT_EQ(TqelRotLabel::FirstBorderLine(c.Angle), c.First) << c.Angle;
        EXPECT_EQ(TqelRotLabel::SecondBorderLine(c.Angle), c.Second) << c.Angle;
    }
}

TEST_F(RotLabelTest, BoundsTurnWithTheAngleAndKeepTheCentre) {
    TForm* form = NewForm();
    TqelRotLabel* l = NewLabel(form, "Rotated text");
    const int w0 = l->GetWidth(), h0 = l->GetHeight();
    ASSERT_GT(w0, h0);
    EXPECT_EQ(l->TextOrigin(), TPoint(0, 0));
    const TPoint centre = Centre(l);
    struct Case {
        int Angle, W, H;
    } cases[] = {{90, h0, w0}, {180, w0, h0}, {270, h0, w0}, {0, w0, h0}};
    for (const Case& c : cases) {
        l->SetAngle(c.Angle);
        EXPECT_EQ(l->GetWidth(), c.W) << c.Angle;
        EXPECT_EQ(l->GetHeight(), c.H) << c.Angle;
        EXPECT_LE(std::abs(Centre(l).X - centre.X), 1) << c.Angle;
        EXPECT_LE(std::abs(Centre(l).Y - centre.Y), 1) << c.Angle;
    }
    // 90 degrees: the text runs upwards from its origin at the bottom-left.
    l->SetAngle(90);
    EXPECT_EQ(l->TextOrigin(), TPoint(0, w0));
    // 180 degrees: the origin is at the bottom-right, the text hangs up and to the left of it.
    l->SetAngle(180);
    EXPECT_EQ(l->TextOrigin(), TPoint(w0, h0));
    // 45 degrees: the box holds the turned rectangle, larger than either side.
    l->SetAngle(45);
    EXPECT_GT(l->GetWidth(), w0 * 7 / 10);
    EXPECT_GT(l->GetHeight(), w0 * 7 / 10);
    // A negative or large angle is taken modulo 360.
    l->SetAngle(-90);
    EXPECT_EQ(l->GetAngle(), 270);
    l->SetAngle(450);
    EXPECT_EQ(l->GetAngle(), 90);
}

TEST_F(RotLabelTest, WithoutRotateCenterTheTopLeftStays) {
    TForm* form = NewForm();
    TqelRotLabel* l = NewLabel(form, "Rotated text");
    l->SetRotateCenter(false);
    const int left = l->GetLeft(), top = l->GetTop(), w = l->GetWidth();
    l->SetAngle(90);
    EXPECT_EQ(l->GetLeft(), left);
    EXPECT_EQ(l->GetTop(), top);
    EXPECT_EQ(l->GetHeight(), w);
}

TEST_F(RotLabelTest, MarginsOfEffectAndBorder) {
    TForm* form = NewForm();
    TqelRotLabel* l = NewLabel(form, "Margins");
    const int w0 = l->GetWidth(), h0 = l->GetHeight();
    l->GetCaptionStyle()->SetOffset(2);
    l->GetCaptionStyle()->SetEffect(ceRaised); // 4 on every side
    EXPECT_EQ(l->GetWidth(), w0 + 8);
    EXPECT_EQ(l->GetHeight(), h0 + 8);
    l->GetCaptionStyle()->SetEffect(ceNormal);
    l->GetBorderStyle()->SetEffect(beLine); // margin 1, 2 more on the left, 1 more right and down
    EXPECT_EQ(l->GetWidth(), w0 + 1 + 2 + 1 + 1);
    EXPECT_EQ(l->GetHeight(), h0 + 1 + 1 + 1);
    EXPECT_EQ(l->TextOrigin(), TPoint(3, 1));
}

TEST_F(RotLabelTest, EmptyCaptionIsSizedAsASpace) {
    TForm* form = NewForm();
    TqelRotLabel* space = NewLabel(form, " ");
    TqelRotLabel* empty = NewLabel(form, "");
    EXPECT_GT(empty->GetWidth(), 0);
    EXPECT_EQ(empty->GetWidth(), space->GetWidth());
    EXPECT_EQ(empty->GetHeight(), space->GetHeight());
    empty->GetCaptionStyle()->SetEffect(ceShadowed);
    empty->GetBorderStyle()->SetEffect(beFrameRaised);
    EXPECT_EQ(empty->GetWidth(), space->GetWidth() + 2 * 1 + 2 * 3 + 2 + 3);
}

TEST_F(RotLabelTest, LoadedSizesToTheTextKeepingTheStoredPosition) {
    TForm* form = NewForm();
    auto* l = static_cast<TqelRotLabel*>(ReadComponent(R"(object rot: TqelRotLabel
  Left = 40
  Top = 50
  Width = 500
  Height = 500
  Angle = 90
  Caption = 'Loaded'
end
)",
                                                       form));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetAngle(), 90);
    EXPECT_EQ(l->GetLeft(), 40);
    EXPECT_EQ(l->GetTop(), 50);
    EXPECT_LT(l->GetWidth(), l->GetHeight());
    EXPECT_LT(l->GetHeight(), 500);
    EXPECT_TRUE(l->GetRotateCenter());
    EXPECT_TRUE(l->GetAutoSize());
}

bool Bluish(uint32_t p) {
    int r = (p >> 16) & 0xFF, b = p & 0xFF;
    return b > r + 60;
}
bool Reddish(uint32_t p) {
    int r = (p >> 16) & 0xFF, b = p & 0xFF;
    return r > b + 60;
}

// The first and last non-white pixels along a row (or with `column`, a column) of the label.
std::pair<uint32_t, uint32_t> LineEnds(ControlsTestScope& t, TControl* c, int at, bool column) {
    uint32_t first = 0xFFFFFF, last = 0xFFFFFF;
    const int n = column ? c->GetHeight() : c->GetWidth();
    for (int i = 0; i < n; ++i) {
        uint32_t p = column ? t.PixelAt(c, at, i) : t.PixelAt(c, i, at);
        if (p == 0xFFFFFF) continue;
        if (first == 0xFFFFFF) first = p;
        last = p;
    }
    return {first, last};
}
std::pair<uint32_t, uint32_t> RowEnds(ControlsTestScope& t, TControl* c, int y) {
    return LineEnds(t, c, y, false);
}
std::pair<uint32_t, uint32_t> ColumnEnds(ControlsTestScope& t, TControl* c, int x) {
    return LineEnds(t, c, x, true);
}

TEST_F(RotLabelTest, EmbossLoweredCopiesSwapSidesAtHalfATurn) {
    TForm* form = NewForm();
    form->SetColor(clWhite);
    TqelRotLabel* l = NewLabel(form, "I");
    l->SetColor(clWhite);
    l->GetFont()->SetSize(48);
    l->GetFont()->SetColor(clBlack);
    l->GetCaptionStyle()->SetColorHighlight(clRed);
    l->GetCaptionStyle()->SetColorShadow(clBlue);
    l->GetCaptionStyle()->SetEffect(ceEmbossLowered);
    form->Show();
    ProcessMessages();
    // At 0 degrees the highlight copy lies at (+1, +1) and the shadow copy at (-1, -1): a row through
    // the stroke starts in the shadow colour and ends in the highlight colour.
    auto [first0, last0] = RowEnds(*this, l, l->GetHeight() / 2);
    EXPECT_TRUE(Bluish(first0)) << std::hex << first0;
    EXPECT_TRUE(Reddish(last0)) << std::hex << last0;
    // The last copy is in the background colour: the middle of the stroke stays white.
    l->SetAngle(180);
    ProcessMessages();
    auto [first180, last180] = RowEnds(*this, l, l->GetHeight() / 2);
    EXPECT_TRUE(Reddish(first180)) << std::hex << first180;
    EXPECT_TRUE(Bluish(last180)) << std::hex << last180;
}

TEST_F(RotLabelTest, BorderLightFacesTheTopLeftAtEveryQuarterTurn) {
    TForm* form = NewForm();
    form->SetColor(clWhite);
    TqelRotLabel* l = NewLabel(form, "Mm");
    l->SetColor(clWhite);
    l->GetFont()->SetSize(20);
    l->GetFont()->SetColor(clBlack);
    l->GetBorderStyle()->SetColorHighlight(clRed);
    l->GetBorderStyle()->SetColorShadow(clBlue);
    form->Show();
    struct Case {
        TqelBorderEffect Effect;
        bool LightFirst; // red on the top and left edges, blue on the bottom and right ones
    } cases[] = {{beRaised, true}, {beLowered, false}, {beFrameRaised, true}, {beFrameLowered, false}};
    for (const Case& c : cases) {
        l->GetBorderStyle()->SetEffect(c.Effect);
        for (int angle : {0, 90, 180, 270}) {
            SCOPED_TRACE(testing::Message() << "effect " << static_cast<int>(c.Effect) << " angle " << angle);
            l->SetAngle(angle);
            ProcessMessages();
            auto [left, right] = RowEnds(*this, l, l->GetHeight() / 2);
            auto [top, bottom] = ColumnEnds(*this, l, l->GetWidth() / 2);
            auto light = [&](uint32_t p) { return c.LightFirst ? Reddish(p) : Bluish(p); };
            auto dark = [&](uint32_t p) { return c.LightFirst ? Bluish(p) : Reddish(p); };
            EXPECT_TRUE(light(left)) << std::hex << left;
            EXPECT_TRUE(light(top)) << std::hex << top;
            EXPECT_TRUE(dark(right)) << std::hex << right;
            EXPECT_TRUE(dark(bottom)) << std::hex << bottom;
        }
    }
    // A line border is one colour all round.
    l->GetBorderStyle()->SetEffect(beLine);
    l->SetAngle(90);
    ProcessMessages();
    auto [left, right] = RowEnds(*this, l, l->GetHeight() / 2);
    auto [top, bottom] = ColumnEnds(*this, l, l->GetWidth() / 2);
    for (uint32_t p : {left, right, top, bottom}) EXPECT_TRUE(Bluish(p)) << std::hex << p;
}

} // namespace
} // namespace qel
