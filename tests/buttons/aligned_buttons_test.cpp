// Check boxes, radio and push buttons with aligned, wrapped captions: the window styles, re-creation,
// the push-like radio group and where the caption lands on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "buttons/aligned_buttons.h"
#include "platform/core/filer.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// Each test gets a fresh white form of 620 by 460 at the origin, so pixel checks can treat pure
// white as background and pure black as caption ink.
class AlignedButtonsTest : public ControlsTest {
protected:
    void SetUp() override {
        Form = NewForm();
        Form->SetBounds(0, 0, 620, 460);
        Form->SetColor(clWhite);
        Form->Show();
        // Messages are pumped so the form is shown and painted before a test adds its controls.
        ProcessMessages();
    }
    // The extent of the caption's black pixels in a control (empty when none).
    TRect InkBounds(TControl* c) {
        // The rectangle starts inverted, with Left and Top at the largest int and Right and Bottom
        // at the smallest. With no black pixel it keeps Left > Right, which callers test as empty.
        // Each black pixel at (x, y) grows it to take in the cell from x to x + 1 and y to y + 1.
        TRect ink{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int y = 0; y < c->GetHeight(); ++y)
            for (int x = 0; x < c->GetWidth(); ++x)
                if (PixelAt(c, x, y) == 0x000000) {
                    ink.Left = std::min(ink.Left, x);
                    ink.Top = std::min(ink.Top, y);
                    ink.Right = std::max(ink.Right, x + 1);
                    ink.Bottom = std::max(ink.Bottom, y + 1);
                }
        return ink;
    }
    TForm* Form = nullptr;
};

// The mask 0x3F00 holds the standard Windows caption bits: horizontal, vertical, push-like and
// multiline; type bits are checked apart with BS_TYPEMASK. The final helper check traces as
// follows: from all ones it clears the horizontal, vertical and multiline bits (0x2F00), then sets
// BS_LEFT 0x100 and BS_TOP 0x400. That leaves all ones minus 0x2A00, with BS_PUSHLIKE untouched.
TEST_F(AlignedButtonsTest, StyleBitsPerClass) {
    auto* check = Make<TqelCheckBox>(Form, "Check", TRect(10, 10, 150, 40));
    auto* radio = Make<TqelRadioButton>(Form, "Radio", TRect(10, 50, 150, 80));
    auto* push = Make<TqelPushButton>(Form, "Push", TRect(10, 90, 110, 115));
    auto* button = Make<TqelButton>(Form, "Button", TRect(10, 130, 110, 155));
    // Defaults.
    EXPECT_EQ(check->ButtonStyle() & 0x3F00, DWORD(BS_LEFT | BS_TOP | BS_MULTILINE));
    EXPECT_EQ(radio->ButtonStyle() & 0x3F00, DWORD(BS_LEFT | BS_TOP | BS_MULTILINE));
    // The push button is centred both ways by default and keeps BS_PUSHLIKE through every
    // alignment change below.
    EXPECT_EQ(push->ButtonStyle() & 0x3F00, DWORD(BS_CENTER | BS_VCENTER | BS_MULTILINE | BS_PUSHLIKE));
    EXPECT_EQ(button->ButtonStyle() & 0x3F00, DWORD(BS_CENTER | BS_VCENTER | BS_MULTILINE));
    EXPECT_EQ(push->GetWidth(), 100);
    EXPECT_EQ(push->GetHeight(), 25);
    // Kinds stay: the alignment bits never touch them.
    EXPECT_EQ(check->ButtonStyle() & BS_TYPEMASK, DWORD(BS_AUTOCHECKBOX));
    EXPECT_EQ(radio->ButtonStyle() & BS_TYPEMASK, DWORD(BS_AUTORADIOBUTTON));
    // Its type bits are those of an auto radio button; only BS_PUSHLIKE makes it look like a push
    // button.
    EXPECT_EQ(push->ButtonStyle() & BS_TYPEMASK, DWORD(BS_AUTORADIOBUTTON));
    const TAlignment horz[] = {taLeftJustify, taRightJustify, taCenter};
    const DWORD horzBits[] = {BS_LEFT, BS_RIGHT, BS_CENTER};
    const TqelVAlignment vert[] = {vaTop, vaBottom, vaCenter};
    const DWORD vertBits[] = {BS_TOP, BS_BOTTOM, BS_VCENTER};
    // All 18 combinations of three horizontal, three vertical and two wrap settings are applied to
    // every class, and each must give exactly the matching bits; the streamed h, v and wrap name a
    // failing case.
    for (int h = 0; h < 3; ++h)
        for (int v = 0; v < 3; ++v)
            for (bool wrap : {false, true}) {
                // For example, h = 2, v = 1 and wrap true give BS_CENTER | BS_BOTTOM |
                // BS_MULTILINE.
                const DWORD want = horzBits[h] | vertBits[v] | (wrap ? DWORD(BS_MULTILINE) : 0u);
                check->SetAlignHorz(horz[h]);
                check->SetAlignVert(vert[v]);
                check->SetWordWrap(wrap);
                radio->SetAlignHorz(horz[h]);
                radio->SetAlignVert(vert[v]);
                radio->SetWordWrap(wrap);
                push->SetAlignHorz(horz[h]);
                push->SetAlignVert(vert[v]);
                push->SetWordWrap(wrap);
                button->SetAlignHorz(horz[h]);
                button->SetAlignVert(vert[v]);
                button->SetWordWrap(wrap);
                EXPECT_EQ(check->ButtonStyle() & 0x3F00, want) << h << v << wrap;
                EXPECT_EQ(radio->ButtonStyle() & 0x3F00, want) << h << v << wrap;
                EXPECT_EQ(push->ButtonStyle() & 0x3F00, want | BS_PUSHLIKE) << h << v << wrap;
                EXPECT_EQ(button->ButtonStyle() & 0x3F00, want) << h << v << wrap;
            }
    // The helper on a style with every caption bit set.
    EXPECT_EQ(AlignedButtonStyle(0xFFFFFFFF, taLeftJustify, vaTop, false), DWORD(0xFFFFFFFF & ~0x2A00u));
}

TEST_F(AlignedButtonsTest, AChangeRecreatesTheWindowKeepingStateAndCaption) {
    auto* check = Make<TqelCheckBox>(Form, "Check", TRect(10, 10, 150, 40));
    check->SetCaption("Keep me");
    check->SetChecked(true);
    // Pumped so the window exists before its handle is read.
    ProcessMessages();
    HWND before = check->GetHandle();
    // This change is applied by re-creating the window, so the handle must differ while the
    // checked state and caption survive.
    check->SetAlignVert(vaBottom);
    ProcessMessages();
    EXPECT_NE(check->GetHandle(), before);
    EXPECT_TRUE(check->GetChecked());
    EXPECT_EQ(check->GetCaption(), "Keep me");
    // 0x0F00 keeps only the alignment bits and leaves out the multiline bit, which is still set by
    // default.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(check->GetHandle(), GWL_STYLE)) & 0x0F00,
              DWORD(BS_LEFT | BS_BOTTOM));
    // The same value again changes nothing.
    before = check->GetHandle();
    // An unchanged value must not re-create the window, so the handle stays the same even without
    // pumping messages.
    check->SetAlignVert(vaBottom);
    EXPECT_EQ(check->GetHandle(), before);
}

TEST_F(AlignedButtonsTest, PushButtonsAreAGroupThatStaysDown) {
    auto* a = Make<TqelPushButton>(Form, "A", TRect(10, 10, 110, 35));
    auto* b = Make<TqelPushButton>(Form, "B", TRect(120, 10, 220, 35));
    a->SetCaption("One");
    b->SetCaption("Two");
    ProcessMessages();
    // The corner pixel at (1, 1) stands for the raised look and is compared again after each
    // click.
    const uint32_t upLook = PixelAt(a, 1, 1);
    ClickControl(a, 50, 12);
    EXPECT_TRUE(a->GetChecked());
    EXPECT_FALSE(b->GetChecked());
    EXPECT_NE(PixelAt(a, 1, 1), upLook); // drawn pushed while chosen
    // Choosing the other button of the group releases the first, which goes back to its raised
    // look.
    ClickControl(b, 50, 12);
    EXPECT_FALSE(a->GetChecked());
    EXPECT_TRUE(b->GetChecked());
    EXPECT_EQ(PixelAt(a, 1, 1), upLook);
    // Clicking the chosen button again leaves it chosen rather than toggling it off.
    ClickControl(b, 50, 12);
    EXPECT_TRUE(b->GetChecked()); // stays down
}

TEST_F(AlignedButtonsTest, CaptionsLandWhereTheAlignmentSays) {
    // Each alignment on a check box and a button with a caption that wraps; a picture for review.
    const std::string text = "A caption long enough to wrap";
    struct Row {
        TAlignment H;
        TqelVAlignment V;
    } rows[9];
    int n = 0;
    // rows is filled horizontal-major: i = 0..2 are left-justified with top, centre and bottom,
    // then come the centred rows, then the right-justified ones.
    for (TAlignment h : {taLeftJustify, taCenter, taRightJustify})
        for (TqelVAlignment v : {vaTop, vaCenter, vaBottom}) rows[n++] = {h, v};
    std::vector<std::pair<TControl*, Row>> made;
    for (int i = 0; i < 9; ++i) {
        // The column comes from i % 3 at 200-pixel steps and the row from i / 3 at 145-pixel
        // steps; each cell holds a 150 by 65 check box above a 150 by 70 button.
        const int x = 10 + (i % 3) * 200, y = 10 + (i / 3) * 145;
        auto* c = Make<TqelCheckBox>(Form, "C" + std::to_string(i), TRect(x, y, x + 150, y + 65));
        auto* b = Make<TqelButton>(Form, "B" + std::to_string(i), TRect(x, y + 70, x + 150, y + 140));
        for (auto* ctl : {static_cast<TButtonControl*>(c), static_cast<TButtonControl*>(b)})
            ctl->SetCaption(text);
        c->SetAlignHorz(rows[i].H);
        c->SetAlignVert(rows[i].V);
        b->SetAlignHorz(rows[i].H);
        b->SetAlignVert(rows[i].V);
        made.push_back({c, rows[i]});
        made.push_back({b, rows[i]});
    }
    ProcessMessages();
    // The snapshot is saved before the checks, so it exists even when an assertion below fails.
    SaveSnapshot(SnapshotPath("aligned_buttons.png"));
    for (auto& [c, r] : made) {
        TRect ink = InkBounds(c);
        const std::string name = c->GetName();
        // Left < Right means some black pixel was found, without which the checks below mean
        // nothing. An ink height above 20 pixels is taken as more than one line.
        ASSERT_LT(ink.Left, ink.Right) << name;
        // Wrapped: taller than one line.
        EXPECT_GT(ink.Height(), 20) << name;
        const int h = c->GetHeight();
        const int w = c->GetWidth();
        // For the 65-pixel check box, top alignment needs ink starting above 16 and bottom
        // alignment ink ending past 48. For centring, Top + Bottom near h puts the ink's midpoint
        // within 4 pixels of the middle.
        switch (r.V) {
        case vaTop: EXPECT_LT(ink.Top, h / 4) << name; break;
        case vaBottom: EXPECT_GT(ink.Bottom, h * 3 / 4) << name; break;
        case vaCenter: EXPECT_NEAR(ink.Top + ink.Bottom, h, 8) << name; break;
        }
        if (dynamic_cast<TqelCheckBox*>(c)) {
            // The check mark follows the caption: beside its first line, its last, or centred.
            int boxTop = -1;
            for (int y = 0; y < h && boxTop < 0; ++y)
                if (PixelAt(c, 6, y) != 0xFFFFFF) boxTop = y;
            switch (r.V) {
            case vaTop: EXPECT_LT(boxTop, h / 4) << name; break;
            case vaBottom: EXPECT_GT(boxTop, h / 2) << name; break;
            // (h - 13) / 2 is where a 13-pixel box centred in the control starts: 26 for the
            // 65-pixel check box.
            case vaCenter: EXPECT_NEAR(boxTop, (h - 13) / 2, 2) << name; break;
            }
        }
        if (r.H == taRightJustify) {
            // The ink must reach within 12 pixels of the right edge, that is past 138 in a
            // 150-pixel control.
            EXPECT_GT(ink.Right, w - 12) << name;
        }
        // Only buttons are checked on the left, because a check box's caption starts to the right
        // of its mark.
        if (r.H == taLeftJustify && dynamic_cast<TqelButton*>(c)) {
            EXPECT_LT(ink.Left, 12) << name;
        }
    }
    // Without word wrap the caption keeps to one line.
    auto* one = Make<TqelCheckBox>(Form, "One", TRect(10, 420, 150, 455));
    one->SetCaption(text);
    one->SetWordWrap(false);
    ProcessMessages();
    // Under 20 pixels is one line, the opposite of the wrapped checks above.
    EXPECT_LT(InkBounds(one).Height(), 20);
}

TEST_F(AlignedButtonsTest, FocusFrameSurroundsTheCaptionWhereItIs) {
    struct Row {
        TqelVAlignment V;
        bool Wrap;
    } rows[] = {{vaTop, true}, {vaBottom, true}, {vaCenter, false}};
    // Focus moves to this button before each snapshot, so the check box is first drawn without its
    // focus frame.
    auto* other = Make<TqelButton>(Form, "Other", TRect(400, 300, 480, 330));
    int n = 0;
    for (const Row& r : rows) {
        const int top = 10 + 80 * n;
        auto* c = Make<TqelCheckBox>(Form, "F" + std::to_string(n++), TRect(10, top, 170, top + 70));
        c->SetCaption("A caption long enough to wrap");
        c->SetAlignVert(r.V);
        c->SetWordWrap(r.Wrap);
        other->SetFocus();
        ProcessMessages();
        std::vector<uint32_t> before;
        // The snapshot is row-major; the compare loop walks in the same order with its own index
        // i.
        for (int y = 0; y < c->GetHeight(); ++y)
            for (int x = 0; x < c->GetWidth(); ++x) before.push_back(PixelAt(c, x, y));
        c->SetFocus();
        ProcessMessages();
        // This uses the same inverted start as InkBounds: it stays empty if focusing changed
        // nothing, and the assert below catches that.
        TRect changed{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        size_t i = 0;
        for (int y = 0; y < c->GetHeight(); ++y)
            for (int x = 0; x < c->GetWidth(); ++x, ++i)
                if (PixelAt(c, x, y) != before[i]) {
                    changed.Left = std::min(changed.Left, x);
                    changed.Top = std::min(changed.Top, y);
                    changed.Right = std::max(changed.Right, x + 1);
                    changed.Bottom = std::max(changed.Bottom, y + 1);
                }
        ASSERT_LT(changed.Top, changed.Bottom) << int(r.V);
        // Only the top and bottom of the change are checked, each within 3 pixels of one pixel
        // outside the ink, for the top, bottom and single-line centred cases.
        const TRect ink = InkBounds(c);
        // The frame lies one pixel around the caption's lines (the mark's box is left of them).
        EXPECT_NEAR(changed.Top, ink.Top - 1, 3) << int(r.V);
        EXPECT_NEAR(changed.Bottom, ink.Bottom + 1, 3) << int(r.V);
    }
}

TEST_F(AlignedButtonsTest, StreamsTheThreeProperties) {
    auto* check = Make<TqelCheckBox>(Form, "Check", TRect(10, 10, 150, 40));
    auto* push = Make<TqelPushButton>(Form, "Push", TRect(10, 90, 110, 115));
    check->SetAlignVert(vaCenter);
    push->SetWordWrap(false);
    const std::string text = WriteComponent(Form);
    EXPECT_NE(text.find("AlignVert = vaCenter"), std::string::npos) << text;
    // Word wrap is on by default, so turning it off on the push button is what makes it appear in
    // the text.
    EXPECT_NE(text.find("WordWrap = False"), std::string::npos) << text;
    // Neither control's horizontal alignment was changed, and no AlignHorz entry is written for
    // either.
    EXPECT_EQ(text.find("AlignHorz"), std::string::npos) << text;
    TForm* f2 = NewForm();
    ReadComponentText(text, f2);
    auto* c2 = dynamic_cast<TqelCheckBox*>(f2->FindComponent("Check"));
    auto* p2 = dynamic_cast<TqelPushButton*>(f2->FindComponent("Push"));
    ASSERT_TRUE(c2 && p2);
    EXPECT_EQ(c2->GetAlignVert(), vaCenter);
    EXPECT_FALSE(p2->GetWordWrap());
    // The push button's centred default comes back after reading even though nothing about it was
    // streamed.
    EXPECT_EQ(p2->GetAlignHorz(), taCenter);
}

} // namespace
} // namespace qel
