// Status bars, progress bars and bitmap buttons: geometry tables, owner-drawn panels, the size grip,
// progress ranges that pass through an inversion, the standard button kinds with their glyphs,
// captions and modal results, glyph layouts, pixels and form files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls/buttons.h"
#include "platform/controls/comctrls.h"
#include "platform/core/filer.h"
#include "platform/core/resources.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// Packs a TColor, after ColorToColorRef, as 0xRRGGBB. This is the form in which the scope's pixel
// reads are compared below, so a system colour such as clBtnShadow can be checked against a pixel;
// clLime, for example, must read as 0x00FF00 after a lime fill.
uint32_t Rgb(TColor c) {
    COLORREF r = ColorToColorRef(c);
    return (GetRValue(r) << 16) | (GetGValue(r) << 8) | GetBValue(r);
}

TEST(StatusBar, PanelsTakeTheirWidthsAndTheLastOneTheRest) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    form->SetBorderStyle(bsDialog); // no size grip
    auto* bar = new TStatusBar(form);
    bar->SetParent(form);
    // Three panels of 100, 50 and 80 pixels, added in that order, so their indices are 0, 1 and 2.
    for (int w : {100, 50, 80}) bar->GetPanels()->Add()->SetWidth(w);
    form->Show();
    scope.ProcessMessages();
    EXPECT_EQ(bar->GetAlign(), alBottom);
    // A bottom-aligned bar ends exactly at the form's client height.
    EXPECT_EQ(bar->GetTop() + bar->GetHeight(), form->GetClientHeight());
    EXPECT_FALSE(bar->SizeGripShown());
    struct Case {
        int index, left, right;
    };
    // Each panel starts two pixels after the previous one ends (0..100, then 102..152, then 154).
    // The last panel runs to the bar's width instead of 154 + 80.
    const Case cases[] = {{0, 0, 100}, {1, 102, 152}, {2, 154, bar->GetWidth()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        TRect r = bar->PanelRect(c.index);
        EXPECT_EQ(r.Left, c.left);
        EXPECT_EQ(r.Right, c.right);
        // Every panel starts two pixels below the bar's top and runs to its bottom edge.
        EXPECT_EQ(r.Top, 2);
        EXPECT_EQ(r.Bottom, bar->GetHeight());
    }
    // Index 3 is past the three panels and yields an empty rectangle rather than an error.
    EXPECT_TRUE(bar->PanelRect(3).IsEmpty());
    // Lowered bevels: shadow on the top edge, highlight on the bottom edge of each panel.
    TRect r = bar->PanelRect(1);
    // Five pixels in from the panel's left, the top row is shadow and the bottom row highlight for
    // the default lowered bevel.
    EXPECT_EQ(scope.PixelAt(bar, r.Left + 5, r.Top), Rgb(clBtnShadow));
    EXPECT_EQ(scope.PixelAt(bar, r.Left + 5, r.Bottom - 1), Rgb(clBtnHighlight));
    // Raised and flat panels.
    bar->GetPanels()->Items(1)->SetBevel(pbRaised);
    bar->GetPanels()->Items(2)->SetBevel(pbNone);
    // Lets the bevel changes repaint before pixels are read again.
    scope.ProcessMessages();
    // `r` still holds panel 1's rectangle: changing bevels does not move panels, so the old
    // rectangle is reused for the raised check.
    EXPECT_EQ(scope.PixelAt(bar, r.Left + 5, r.Top), Rgb(clBtnHighlight));
    TRect r2 = bar->PanelRect(2);
    // With pbNone the top row shows the plain face colour, with no bevel line.
    EXPECT_EQ(scope.PixelAt(bar, r2.Left + 5, r2.Top), Rgb(clBtnFace));
}

TEST(StatusBar, TextAlignmentSimplePanelAndOwnerDrawnPanels) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* bar = new TStatusBar(form);
    bar->SetParent(form);
    auto* left = bar->GetPanels()->Add();
    left->SetWidth(150);
    left->SetText("Left");
    auto* right = bar->GetPanels()->Add();
    right->SetWidth(150);
    right->SetText("Right");
    right->SetAlignment(taRightJustify);
    // The third panel gets no width; being last, it takes the rest of the bar, and its owner-draw
    // style hands its painting to OnDrawPanel.
    auto* drawn = bar->GetPanels()->Add();
    drawn->SetStyle(psOwnerDraw);
    std::vector<std::pair<TStatusPanel*, TRect>> calls;
    // Records each call and fills the given rectangle with lime, so the pixel checks can see where
    // the handler painted.
    bar->SetOnDrawPanel(TDrawPanelEvent([&](TStatusBar* sb, TStatusPanel* p, const TRect& rect) {
        EXPECT_EQ(sb, bar);
        calls.push_back({p, rect});
        sb->Canvas()->GetBrush()->SetColor(clLime);
        sb->Canvas()->FillRect(rect);
    }));
    form->Show();
    scope.ProcessMessages();
    // Drops any calls made while the form was first shown, so only the explicit Repaint is
    // counted.
    calls.clear();
    bar->Repaint();
    // Exactly one call for the one owner-drawn panel, with its rectangle inside the bevel.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, drawn);
    // The handler gets the panel rectangle shrunk by one pixel on every side, keeping the bevel
    // out of its reach.
    EXPECT_EQ(calls[0].second, InflateRect(bar->PanelRect(2), -1, -1));
    EXPECT_EQ(scope.PixelAt(bar, calls[0].second.Left + 2, calls[0].second.Top + 2), 0x00FF00u);
    // Text pixels: left-aligned text in the left half of its panel, right-aligned in the right half.
    const uint32_t text = Rgb(clBtnText);
    TRect l = bar->PanelRect(0), r = bar->PanelRect(1);
    // The 150-pixel panel is split at 75: text must appear in its first 40 pixels and none from 75
    // onwards. The one-pixel inset keeps the bevel lines out of the search.
    EXPECT_TRUE(scope.AnyPixelInRect(bar, {l.Left, l.Top, l.Left + 40, l.Bottom}, text));
    EXPECT_FALSE(scope.AnyPixelInRect(bar, {l.Left + 75, l.Top + 1, l.Right - 1, l.Bottom - 1}, text));
    // Mirrors the left panel: the right-justified text lies in the last 40 pixels and nothing lies
    // in the first 75.
    EXPECT_TRUE(scope.AnyPixelInRect(bar, {r.Right - 40, r.Top, r.Right, r.Bottom}, text));
    EXPECT_FALSE(scope.AnyPixelInRect(bar, {r.Left + 1, r.Top + 1, r.Left + 75, r.Bottom - 1}, text));
    // The simple panel covers the panels; no owner-draw call then.
    bar->SetSimplePanel(true);
    bar->SetSimpleText("Working");
    calls.clear();
    scope.ProcessMessages();
    EXPECT_TRUE(calls.empty());
    // With SimplePanel on, SimpleText covers the whole bar. The handler is not called and no lime
    // is left; the three-pixel inset keeps bevel lines out of that search.
    EXPECT_FALSE(scope.AnyPixelInRect(bar, InflateRect(bar->PanelRect(2), -3, -3), 0x00FF00u));
    // "Working" is drawn from the left, so its pixels fall within the first 80 pixels below the
    // two-pixel top gap.
    EXPECT_TRUE(scope.AnyPixelInRect(bar, {0, 2, 80, bar->GetHeight()}, text));
}

TEST(StatusBar, TheSizeGripShowsOnSizeableFormsAndSizesThem) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* bar = new TStatusBar(form);
    bar->SetParent(form);
    form->Show();
    scope.ProcessMessages();
    // The form keeps the border NewForm gave it, and the grip shows with that border.
    ASSERT_TRUE(bar->SizeGripShown());
    TRect g = bar->GripRect();
    // The grip rectangle shares the bar's bottom-right corner.
    EXPECT_EQ(g.Right, bar->GetWidth());
    EXPECT_EQ(g.Bottom, bar->GetHeight());
    // The grip's diagonal lines are drawn.
    EXPECT_TRUE(scope.AnyPixelInRect(bar, g, Rgb(clBtnShadow)));
    bar->SetSizeGrip(false);
    // Turning SizeGrip off empties GripRect at once, without a message pass.
    EXPECT_TRUE(bar->GripRect().IsEmpty());
    bar->SetSizeGrip(true);
    // SizeGrip alone is not enough: a maximized window or a bsSingle border hides the grip even
    // with SizeGrip true.
    form->SetWindowState(wsMaximized);
    EXPECT_FALSE(bar->SizeGripShown());
    form->SetWindowState(wsNormal);
    form->SetBorderStyle(bsSingle);
    EXPECT_FALSE(bar->SizeGripShown());
    // A bar that is not at the bottom-right corner has no grip.
    form->SetBorderStyle(bsSizeable);
    // Aligned to the top, the bar no longer touches the form's bottom-right corner.
    bar->SetAlign(alTop);
    EXPECT_FALSE(bar->SizeGripShown());
}

TEST(ProgressBar, FilledExtentFollowsRangeAndPosition) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* bar = scope.Make<TProgressBar>(form, "Progress", {10, 10, 214, 30}); // 200 pixels inside
    struct Case {
        int min, max, pos;
        bool smooth;
        int filled;
    };
    // Rows are min, max, position, smooth, and filled pixels out of 200. Smooth bars fill (pos -
    // min) / (max - min) of 200; for example, 50..150 at 100 gives 50/100 of 200 = 100. Block bars
    // round up to whole 12-pixel steps: 50 of 100 wants 100 pixels, which is 9 steps = 108. A full
    // bar stops at 200.
    const Case cases[] = {
        {0, 100, 0, true, 0},      {0, 100, 50, true, 100},   {0, 100, 100, true, 200},
        {50, 150, 100, true, 100}, {-100, 100, 0, true, 100}, {0, 100, 150, true, 200}, // clamped
        {0, 100, 1, false, 12},   // one whole block (10 + gap 2 for a 16-pixel thick bar)
        {0, 100, 50, false, 108}, // blocks round up to whole blocks
        {0, 100, 100, false, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " @" + std::to_string(c.pos));
        // Range, smoothness and position are set in that order for each row, and FilledExtent is
        // read before the form is ever shown.
        bar->SetRange(c.min, c.max);
        bar->SetSmooth(c.smooth);
        bar->SetPosition(c.pos);
        EXPECT_EQ(bar->FilledExtent(), c.filled);
    }
    form->Show();
    bar->SetRange(0, 100);
    bar->SetSmooth(true);
    bar->SetPosition(50);
    scope.ProcessMessages();
    // The inside starts two pixels from the control's edge. At half of 200, inside pixel 99 is
    // filled and pixel 101 is face.
    EXPECT_EQ(scope.PixelAt(bar, 2 + 99, 10), Rgb(clHighlight));
    EXPECT_EQ(scope.PixelAt(bar, 2 + 101, 10), Rgb(clBtnFace));
    bar->SetSmooth(false);
    bar->SetPosition(1);
    scope.ProcessMessages();
    // The first block and the gap after it.
    EXPECT_EQ(bar->BlockSize(), 10);
    // Block size 10 plus a face-coloured pixel at offset 10 shows where the two-pixel gap begins.
    EXPECT_EQ(scope.PixelAt(bar, 2 + 9, 10), Rgb(clHighlight));
    EXPECT_EQ(scope.PixelAt(bar, 2 + 10, 10), Rgb(clBtnFace));
    scope.SaveSnapshot(scope.SnapshotPath("progress.png"));
}

TEST(ProgressBar, RangesMayPassThroughAnInversionAndStepsWrap) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* bar = scope.Make<TProgressBar>(form, "Progress", {10, 10, 214, 30});
    bar->SetPosition(40);
    // Min above the old Max for a moment, then the Max: both stick, the position is clamped after.
    bar->SetMin(150);
    EXPECT_EQ(bar->GetMin(), 150);
    EXPECT_EQ(bar->FilledExtent(), 0);
    bar->SetMax(300);
    EXPECT_EQ(bar->GetMin(), 150);
    EXPECT_EQ(bar->GetMax(), 300);
    // Once Max is 300, the old position 40 is below Min and is raised to 150.
    EXPECT_EQ(bar->GetPosition(), 150);
    bar->SetStep(100);
    // The steps of 100 run as follows: 150 → 250, then 350 → 199, then 199 + 100 = 299.
    // StepBy(-200) gives 99, which wraps to 250.
    const int expected[] = {250, 199, 299};
    bar->StepIt();
    EXPECT_EQ(bar->GetPosition(), expected[0]);
    bar->StepIt(); // 350: past the end, wraps to Min + 49
    EXPECT_EQ(bar->GetPosition(), expected[1]);
    bar->StepBy(100);
    EXPECT_EQ(bar->GetPosition(), expected[2]);
    bar->StepBy(-200); // 99: below Min wraps to Max - 50
    EXPECT_EQ(bar->GetPosition(), 250);
}

// One row per standard kind: the caption it sets, its modal result, and whether it makes the
// button the default or the cancel one.
struct TKindCase {
    TBitBtnKind kind;
    const char* caption;
    int modalResult;
    bool isDefault, isCancel;
};

TEST(BitBtn, StandardKindsBringCaptionGlyphAndModalResult) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    const TKindCase cases[] = {
        {bkOK, "OK", mrOk, true, false},
        {bkCancel, "Cancel", mrCancel, false, true},
        {bkHelp, "&Help", mrNone, false, false},
        {bkYes, "&Yes", mrYes, true, false},
        {bkNo, "&No", mrNo, false, true},
        {bkClose, "&Close", mrNone, false, false},
        {bkAbort, "Abort", mrAbort, false, false},
        {bkRetry, "&Retry", mrRetry, false, false},
        {bkIgnore, "&Ignore", mrIgnore, false, false},
        {bkAll, "&All", mrAll, false, false},
    };
    std::vector<std::vector<uint32_t>> glyphs;
    for (const TKindCase& c : cases) {
        SCOPED_TRACE(c.caption);
        // Each kind gets a fresh button, so nothing set by one row carries into the next.
        auto* b = scope.Make<TBitBtn>(form, "", {0, 0, 75, 25});
        b->SetKind(c.kind);
        EXPECT_EQ(b->GetKind(), c.kind);
        EXPECT_EQ(b->GetCaption(), c.caption);
        EXPECT_EQ(b->GetModalResult(), c.modalResult);
        EXPECT_EQ(b->GetDefault(), c.isDefault);
        EXPECT_EQ(b->GetCancel(), c.isCancel);
        ASSERT_FALSE(b->GetGlyph()->Empty());
        // The glyph is 18 wide, and the loop below reads an 18 by 18 square of it.
        EXPECT_EQ(b->GetGlyph()->GetWidth(), 18);
        // Every kind has its own picture.
        std::vector<uint32_t> px;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 18; ++x)
                px.push_back(static_cast<uint32_t>(b->GetGlyph()->GetCanvas()->GetPixel(x, y)));
        // This kind's pixels must differ from those of every kind already seen.
        for (auto& other : glyphs) EXPECT_NE(other, px);
        glyphs.push_back(px);
        // Changing what the kind decides makes the button a custom one.
        b->SetModalResult(mrIgnore + 100);
        EXPECT_EQ(b->GetKind(), bkCustom);
    }
}

TEST(BitBtn, KindsActOnTheirForm) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* ok = scope.Make<TBitBtn>(form, "OkBtn", {10, 10, 85, 35});
    ok->SetKind(bkOK);
    auto* help = scope.Make<TBitBtn>(form, "HelpBtn", {10, 40, 85, 65});
    help->SetKind(bkHelp);
    // 77 is the value the Help click must hand on as the help data.
    help->SetHelpContext(77);
    auto* close = scope.Make<TBitBtn>(form, "CloseBtn", {10, 70, 85, 95});
    close->SetKind(bkClose);
    std::vector<std::pair<uint16_t, intptr_t>> helps;
    // Records the command and data; setting callHelp false with result true means no help system
    // is started.
    Application->SetOnHelp(THelpEvent([&](uint16_t cmd, intptr_t data, bool& callHelp, bool& result) {
        helps.push_back({cmd, data});
        callHelp = false;
        result = true;
    }));
    form->Show();
    scope.ProcessMessages();
    scope.ClickControl(help, 20, 12);
    ASSERT_EQ(helps.size(), 1u);
    EXPECT_EQ(helps[0].first, HELP_CONTEXT);
    EXPECT_EQ(helps[0].second, 77);
    // Help has mrNone as its modal result, so its click leaves the form's result alone.
    EXPECT_EQ(form->GetModalResult(), mrNone);
    scope.ClickControl(ok, 20, 12);
    EXPECT_EQ(form->GetModalResult(), mrOk);
    scope.ClickControl(close, 20, 12);
    // Close also has mrNone, yet its click hides the form.
    EXPECT_FALSE(form->GetVisible());
    // The handler captures the local `helps`, so it is removed before that vector goes away.
    Application->SetOnHelp(nullptr);
}

// The bounding box of the pixels of one colour inside a control.
TRect BoxOf(ControlsTestScope& scope, TControl* c, uint32_t rgb) {
    // Starts inverted, with Left and Top huge and Right and Bottom at -1, so the first hit sets
    // all four. With no hit, Right stays -1, which the callers assert against.
    TRect box{1 << 20, 1 << 20, -1, -1};
    // Inside the button's frame (its dark edge is not caption).
    for (int y = 3; y < c->GetHeight() - 3; ++y)
        for (int x = 3; x < c->GetWidth() - 3; ++x)
            if (scope.PixelAt(c, x, y) == rgb) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                // Right and Bottom are kept one past the last matching pixel.
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    return box;
}

TEST(BitBtn, LayoutMarginAndSpacingPlaceGlyphAndCaption) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* b = scope.Make<TBitBtn>(form, "Btn", {10, 10, 130, 70});
    b->SetKind(bkCancel);
    b->SetDefault(false);
    form->Show();
    // The glyph is found by pixels of 0xC00000 and the caption by clBtnText pixels; each case
    // asserts that both are found.
    const uint32_t red = 0xC00000, text = Rgb(clBtnText);
    // A margin of -1 leaves glyph and caption centred together; 6 and 5 pin the glyph near the
    // left or the top edge.
    struct Case {
        TButtonLayout layout;
        int margin;
    };
    const Case cases[] = {{blGlyphLeft, -1},   {blGlyphRight, -1}, {blGlyphTop, -1},
                          {blGlyphBottom, -1}, {blGlyphLeft, 6},   {blGlyphTop, 5}};
    for (const Case& c : cases) {
        // The trace number packs the case as layout ordinal × 100 + margin.
        SCOPED_TRACE(static_cast<int>(c.layout) * 100 + c.margin);
        b->SetLayout(c.layout);
        b->SetMargin(c.margin);
        scope.ProcessMessages();
        TRect glyph = BoxOf(scope, b, red);
        TRect caption = BoxOf(scope, b, text);
        ASSERT_GE(glyph.Right, 0);
        ASSERT_GE(caption.Right, 0);
        // Right and Bottom are exclusive, so a strict comparison with the caption's edge leaves at
        // least one pixel between glyph and caption.
        switch (c.layout) {
        case blGlyphLeft: EXPECT_LT(glyph.Right, caption.Left); break;
        case blGlyphRight: EXPECT_GT(glyph.Left, caption.Right); break;
        case blGlyphTop: EXPECT_LT(glyph.Bottom, caption.Top); break;
        case blGlyphBottom: EXPECT_GT(glyph.Top, caption.Bottom); break;
        }
        // A margin fixes the glyph image's distance to the edge inside the 4-pixel face border.
        if (c.margin >= 0 && c.layout == blGlyphLeft) {
            // The first red pixel may lie a little inside the glyph picture, so the bound allows
            // the 4-pixel face border, the margin and four more pixels.
            EXPECT_LE(glyph.Left, 4 + c.margin + 4);
        }
        if (c.margin >= 0 && c.layout == blGlyphTop) {
            EXPECT_LE(glyph.Top, 4 + c.margin + 4);
        }
        if (c.margin < 0 && (c.layout == blGlyphLeft || c.layout == blGlyphRight)) {
            // Centred together: equal room left and right (within the glyph's own blank border).
            int leftRoom = std::min(glyph.Left, caption.Left),
                rightRoom = b->GetWidth() - std::max(glyph.Right, caption.Right);
            // Ten pixels of slack cover blank pixels around the glyph picture.
            EXPECT_NEAR(leftRoom, rightRoom, 10);
        }
    }
    scope.SaveSnapshot(scope.SnapshotPath("bitbtn.png"));
}

// Root class of the form text below; the test registers that text as the TBARSFORM form resource
// before creating one.
class TBarsForm : public TForm {
    QEL_CLASS(TBarsForm, TForm)
    using TForm::TForm;
};
QEL_IMPLEMENT_CLASS(TBarsForm)

constexpr const char* kBarsForm = R"(object BarsForm: TBarsForm
  Left = 100
  Top = 100
  Width = 320
  Height = 200
  Caption = 'Bars'
  object OkButton: TBitBtn
    Left = 8
    Top = 8
    Width = 75
    Height = 25
    Kind = bkOK
    TabOrder = 0
  end
  object MoreButton: TBitBtn
    Left = 96
    Top = 8
    Width = 90
    Height = 40
    Caption = '&More'
    Layout = blGlyphTop
    Margin = 2
    Spacing = 1
    TabOrder = 1
  end
  object ProgressBar1: TProgressBar
    Left = 8
    Top = 60
    Width = 200
    Height = 16
    Max = 300
    Min = 150
    Position = 200
    Smooth = True
    Step = 25
    TabOrder = 2
  end
  object StatusBar1: TStatusBar
    Left = 0
    Top = 154
    Width = 312
    Height = 19
    Panels = <
      item
        Text = 'Ready'
        Width = 120
      end
      item
        Alignment = taRightJustify
        Bevel = pbRaised
        Style = psOwnerDraw
        Width = 80
      end>
    SimpleText = 'Simple'
  end
end
)";

TEST(BarsFormFile, StreamsInAndOut) {
    ControlsTestScope scope;
    // Registers a copy of the form text as the form resource, so CreateComponent<TBarsForm>
    // streams the form in from it.
    RegisterResourceCopy("TBARSFORM", kFormResourceType, kBarsForm, "bars.qfm");
    auto* form = CreateComponent<TBarsForm>(Application);
    scope.Track(form);
    // dynamic_cast yields null for a missing component or a wrong type, and the ASSERT then stops
    // the test.
    auto* ok = dynamic_cast<TBitBtn*>(form->FindComponent("OkButton"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetKind(), bkOK);
    // The text gives only Kind = bkOK; the caption and the modal result both come from the kind.
    EXPECT_EQ(ok->GetCaption(), "OK");
    EXPECT_EQ(ok->GetModalResult(), mrOk);
    auto* more = dynamic_cast<TBitBtn*>(form->FindComponent("MoreButton"));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->GetLayout(), blGlyphTop);
    EXPECT_EQ(more->GetMargin(), 2);
    auto* progress = dynamic_cast<TProgressBar*>(form->FindComponent("ProgressBar1"));
    ASSERT_NE(progress, nullptr);
    // Max is read before Min: the pair passes through 0..300 and 150..300 without losing Position.
    EXPECT_EQ(progress->GetMin(), 150);
    EXPECT_EQ(progress->GetMax(), 300);
    EXPECT_EQ(progress->GetPosition(), 200);
    auto* bar = dynamic_cast<TStatusBar*>(form->FindComponent("StatusBar1"));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetPanels()->Count(), 2);
    EXPECT_EQ(bar->GetPanels()->Items(1)->GetStyle(), psOwnerDraw);
    EXPECT_EQ(bar->GetPanels()->Items(0)->GetText(), "Ready");
    form->Show();
    scope.ProcessMessages();
    scope.SaveSnapshot(scope.SnapshotPath("bars_form.png"));
    // Streams the loaded form back out as form text.
    std::string text = WriteComponent(form);
    // A standard kind stores neither its caption nor its glyph.
    size_t okAt = text.find("object OkButton");
    // The OkButton block runs up to the next object, so the checks below cannot be satisfied by
    // MoreButton's own Caption line.
    size_t moreAt = text.find("object MoreButton");
    ASSERT_NE(okAt, std::string::npos);
    std::string okText = text.substr(okAt, moreAt - okAt);
    EXPECT_EQ(okText.find("Caption"), std::string::npos);
    EXPECT_EQ(okText.find("Glyph"), std::string::npos);
    EXPECT_EQ(okText.find("ModalResult"), std::string::npos);
    // The original text is removed before the written text is registered under the same name.
    UnregisterResource("TBARSFORM", kFormResourceType);
    RegisterResourceCopy("TBARSFORM", kFormResourceType, text, "bars_written.qfm");
    auto* copy = CreateComponent<TBarsForm>(Application);
    scope.Track(copy);
    // The same text but for the second instance's name.
    std::string again = WriteComponent(copy);
    // Compares from the first newline on, because only the first line, naming the instance, may
    // differ for the second form.
    EXPECT_EQ(again.substr(again.find('\n')), text.substr(text.find('\n')));
    UnregisterResource("TBARSFORM", kFormResourceType);
}

} // namespace
} // namespace qel
