// Button window styles: BS_* caption alignment and BS_MULTILINE, push-like check boxes and radio
// buttons, and the default-button style that follows the focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// A button whose window gets extra BS_* bits, as components set them in CreateParams.
class TStyledButton : public TButton {
    // A button that adds the BS_* bits in Extra to its window style and records every
    // SetButtonStyle call, so the tests can see both the window bits and what the button was told.
    QEL_CLASS(TStyledButton, TButton)
    using TButton::TButton;
    // BS_* bits to add to the window style. CreateParams reads this, so the tests set it before
    // SetParent and ProcessMessages build the window.
    DWORD Extra = 0;
    // Holds the argument of each SetButtonStyle call, in call order. The focus test clears it
    // before each step and checks only the last entry.
    std::vector<bool> StyleCalls;
    void SetButtonStyle(bool isDefault) override {
        // The call is recorded first and then passed to the base class, so the window kind still
        // changes as it would without the subclass.
        StyleCalls.push_back(isDefault);
        TButton::SetButtonStyle(isDefault);
    }

protected:
    void CreateParams(TCreateParams& params) override {
        TButton::CreateParams(params);
        // The OR comes after the base class has filled params, so its bits are kept and the extra
        // ones are only added.
        params.Style |= Extra;
    }
};
QEL_IMPLEMENT_CLASS(TStyledButton)

class TPushLikeRadio : public TRadioButton {
    QEL_CLASS(TPushLikeRadio, TRadioButton)
    using TRadioButton::TRadioButton;

protected:
    void CreateParams(TCreateParams& params) override {
        TRadioButton::CreateParams(params);
        // BS_PUSHLIKE draws the radio button as a push button. The test checks that it stays sunk
        // while checked.
        params.Style |= BS_PUSHLIKE;
    }
};
QEL_IMPLEMENT_CLASS(TPushLikeRadio)

TRect TextBox(ControlsTestScope& scope, TControl* c) {
    // The box starts inverted, so the first black pixel sets all four edges. If no black pixel is
    // found, Right stays at -1, which the caller asserts against. The scan skips a 3-pixel margin
    // so the button frame is not counted. Right and Bottom are exclusive. For example, black
    // pixels at x 40..79 and y 22..35 give {40, 22, 80, 36}.
    TRect box{1 << 20, 1 << 20, -1, -1};
    for (int y = 3; y < c->GetHeight() - 3; ++y)
        for (int x = 3; x < c->GetWidth() - 3; ++x)
            if (scope.PixelAt(c, x, y) == 0x000000u) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    return box;
}

TEST(ButtonStyles, AlignmentAndMultiLineBitsPlaceTheCaption) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    form->Show();
    struct Case {
        const char* name;
        DWORD extra;
        // where the caption must be: -1 near the start, 0 centred, 1 near the end (horizontal, vertical)
        int horz, vert;
    };
    const Case cases[] = {
        {"default", 0, 0, 0},
        {"left", BS_LEFT, -1, 0},
        {"right", BS_RIGHT, 1, 0},
        {"top", BS_TOP, 0, -1},
        {"bottom", BS_BOTTOM, 0, 1},
        {"left top", BS_LEFT | BS_TOP, -1, -1},
        {"right bottom", BS_RIGHT | BS_BOTTOM, 1, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* b = new TStyledButton(form);
        b->Extra = c.extra;
        b->SetParent(form);
        b->SetBounds(10, 10 + n * 0, 160, 60);
        b->SetCaption("Caption");
        scope.ProcessMessages();
        // BS_CENTER is BS_LEFT|BS_RIGHT and BS_VCENTER is BS_TOP|BS_BOTTOM. Masking with both
        // keeps just the two alignment fields, so the window must carry exactly the bits the case
        // asked for.
        EXPECT_EQ(b->ButtonStyle() & (BS_CENTER | BS_VCENTER), c.extra & (BS_CENTER | BS_VCENTER));
        TRect box = TextBox(scope, b);
        ASSERT_GE(box.Right, 0);
        // Each value is the gap between a text edge and the matching button edge. For example,
        // left is the gap before the text and right is the gap after it.
        int left = box.Left, right = b->GetWidth() - box.Right, top = box.Top,
            bottom = b->GetHeight() - box.Bottom;
        // A placement of -1 needs the gap before to be more than 20 pixels smaller than the gap
        // after: left 8 and right 90 pass, while left 40 and right 55 fail. A centred placement
        // needs the two gaps within 6 pixels of each other.
        auto check = [](int placement, int before, int after) {
            if (placement < 0) {
                EXPECT_LT(before + 20, after);
            }
            if (placement > 0) {
                EXPECT_LT(after + 20, before);
            }
            if (placement == 0) {
                EXPECT_NEAR(before, after, 6);
            }
        };
        check(c.horz, left, right);
        if (c.vert != 0) check(c.vert, top, bottom);
        // An unaligned vertical placement is held to 3 pixels, tighter than the 6 pixels the
        // horizontal check allows.
        if (c.vert == 0) {
            EXPECT_NEAR(top, bottom, 3);
        }
        // The button is deleted before the next case, so each case measures a fresh button with no
        // earlier one on the form.
        delete b;
        ++n;
    }
    // BS_MULTILINE wraps a long caption into lines inside the button.
    auto* single = new TStyledButton(form);
    single->SetParent(form);
    single->SetBounds(10, 10, 70, 60);
    single->SetCaption("Several words here");
    // This button has the same 70-pixel width and caption as the first one, and differs only by
    // BS_MULTILINE.
    auto* multi = new TStyledButton(form);
    multi->Extra = BS_MULTILINE;
    multi->SetParent(form);
    multi->SetBounds(100, 10, 70, 60);
    multi->SetCaption("Several words here");
    scope.ProcessMessages();
    TRect one = TextBox(scope, single), many = TextBox(scope, multi);
    // The wrapped caption's ink must be more than twice as tall as the single line, so the text
    // was broken over several lines.
    EXPECT_GT(many.Height(), one.Height() * 2);
    // The wrapped text must also end inside the 3-pixel margin rather than run past the right
    // edge.
    EXPECT_LE(many.Right, multi->GetWidth() - 3);
    // WordWrap sets the bit on the window.
    single->SetWordWrap(true);
    // Here the bit comes from the property on a button that already has a window, not from
    // CreateParams.
    EXPECT_TRUE(single->ButtonStyle() & BS_MULTILINE);
}

TEST(ButtonStyles, PushLikeRadioButtonsStayDownWhileChecked) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* a = scope.Make<TPushLikeRadio>(form, "A", {10, 10, 90, 35});
    auto* b = scope.Make<TPushLikeRadio>(form, "B", {100, 10, 180, 35});
    a->SetCaption("One");
    b->SetCaption("Two");
    form->Show();
    scope.ProcessMessages();
    // Up: light top-left edge; down: dark.
    EXPECT_EQ(scope.PixelAt(a, 0, 10), 0xFFFFFFu);
    scope.ClickControl(a, 20, 10);
    EXPECT_TRUE(a->GetChecked());
    EXPECT_NE(scope.PixelAt(a, 0, 10), 0xFFFFFFu);
    EXPECT_EQ(scope.PixelAt(b, 0, 10), 0xFFFFFFu);
    scope.ClickControl(b, 20, 10);
    // Clicking b unchecks a because the buttons are auto radio buttons on the same parent, and a
    // rises again.
    EXPECT_FALSE(a->GetChecked());
    EXPECT_EQ(scope.PixelAt(a, 0, 10), 0xFFFFFFu);
    EXPECT_NE(scope.PixelAt(b, 0, 10), 0xFFFFFFu);
    // The kind bits of the window: a radio button.
    EXPECT_EQ(a->ButtonStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_AUTORADIOBUTTON));
}

TEST(ButtonStyles, TheDefaultStyleFollowsTheFocus) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* ok = scope.Make<TStyledButton>(form, "Ok", {10, 10, 85, 35});
    ok->SetDefault(true);
    auto* other = scope.Make<TStyledButton>(form, "Other", {100, 10, 175, 35});
    auto* edit = scope.Make<TEdit>(form, "Edit", {10, 50, 150, 71});
    form->Show();
    scope.ProcessMessages();
    auto kind = [](TButton* b) { return b->ButtonStyle() & BS_TYPEMASK; };
    struct Step {
        TWinControl* focus;
        DWORD okKind, otherKind;
        bool okLast, otherLast; // the last SetButtonStyle argument each got
    };
    // Focusing a control that is not a button (edit) hands the default look back to ok. Focusing
    // other takes it over, and focusing ok takes it back.
    const Step steps[] = {
        {edit, BS_DEFPUSHBUTTON, BS_PUSHBUTTON, true, false},
        {other, BS_PUSHBUTTON, BS_DEFPUSHBUTTON, false, true},
        {ok, BS_DEFPUSHBUTTON, BS_PUSHBUTTON, true, false},
        {edit, BS_DEFPUSHBUTTON, BS_PUSHBUTTON, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.focus->GetName());
        ok->StyleCalls.clear();
        other->StyleCalls.clear();
        s.focus->SetFocus();
        scope.ProcessMessages();
        EXPECT_EQ(kind(ok), s.okKind);
        EXPECT_EQ(kind(other), s.otherKind);
        // Each focus change must call SetButtonStyle on both buttons, including the one whose look
        // does not change.
        ASSERT_FALSE(ok->StyleCalls.empty());
        ASSERT_FALSE(other->StyleCalls.empty());
        EXPECT_EQ(ok->StyleCalls.back(), s.okLast);
        EXPECT_EQ(other->StyleCalls.back(), s.otherLast);
    }
    // Enter clicks the default-looking button.
    int clicks = 0;
    ok->SetOnClick(TNotifyEvent([&](TObject*) { ++clicks; }));
    // The focus is on edit after the last step, so Enter goes to the button with the default look,
    // which is ok.
    scope.PressKey(VK_RETURN);
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace qel
