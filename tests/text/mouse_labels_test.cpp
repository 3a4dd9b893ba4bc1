// Mouse labels: exclusive effect sets, over and pressed states from real mouse input (pressed wins,
// a disabled label ignores the pointer), link clicks reaching the injected launcher, multiline captions.
#include <gtest/gtest.h>

#include "platform/core/registry.h"
#include "platform/system/process.h"
#include "tests/platform/controls/harness.h"
#include "text/mouse_labels.h"

namespace qel {
namespace {

// Colour and colour-shadow cannot both be set. When the new set holds both, the one missing from
// the old set wins; with neither in the old set, the shadow wins. Other effects such as underline
// and sound pass through unchanged. Dropping colour from a set simply removes it.
TEST(MouseLabelEffectsTest, ColourAndOutlineExcludeEachOther) {
    using S = TqelLabelMouseEffects;
    struct Case {
        S Old, New, Want;
    } cases[] = {
        {S{qlmColor}, S{qlmColor, qlmColorShadow}, S{qlmColorShadow}},
        {S{qlmColorShadow}, S{qlmColor, qlmColorShadow}, S{qlmColor}},
        {S{}, S{qlmColor, qlmColorShadow}, S{qlmColorShadow}},
        {S{qlmUnderline}, S{qlmUnderline, qlmColor}, S{qlmUnderline, qlmColor}},
        {S{qlmColor, qlmSound}, S{qlmSound}, S{qlmSound}},
    };
    for (const Case& c : cases) EXPECT_TRUE(TqelCustomMouseLabel::ExclusiveEffects(c.Old, c.New) == c.Want);
}

// Uses the controls harness for real forms, synthetic mouse input, message pumping and pixel
// reads.
class MouseLabelTest : public ControlsTest {};

// The form and the label are white, so red or blue pixels can only come from the effect colours.
// The 14-point "WWWW" caption gives enough glyph pixels to find them.
TEST_F(MouseLabelTest, OverAndPressedStatesPaintTheirColour) {
    TForm* form = NewForm();
    form->SetColor(clWhite);
    auto* l = Make<TqelMouseLabel>(form, "l", TRect(20, 20, 120, 40));
    l->SetColor(clWhite);
    l->GetFont()->SetSize(14);
    l->SetCaption("WWWW");
    l->SetMouseOverEffects(TqelLabelMouseEffects{qlmColor});
    l->SetMouseDownEffects(TqelLabelMouseEffects{qlmColor});
    l->SetMouseOverColor(clRed);
    l->SetMouseDownColor(clBlue);
    form->Show();
    ProcessMessages();
    // The colours are converted to the surface's pixel format before the pixels are searched.
    const uint32_t red = ColorRefToPixel(ColorRef(clRed)), blue = ColorRefToPixel(ColorRef(clBlue));
    const TRect all(0, 0, l->GetWidth(), l->GetHeight());
    EXPECT_FALSE(AnyPixelInRect(l, all, red));
    MouseMoveTo(l, 5, 5);
    ProcessMessages();
    EXPECT_TRUE(l->IsMouseOver());
    EXPECT_TRUE(AnyPixelInRect(l, all, red));
    // Pressing while over replaces the over colour entirely with the down colour: no red pixel may
    // remain.
    MouseDown(l, 5, 5);
    ProcessMessages();
    EXPECT_TRUE(l->IsMousePressed());
    EXPECT_TRUE(AnyPixelInRect(l, all, blue)) << "the pressed look wins";
    EXPECT_FALSE(AnyPixelInRect(l, all, red));
    // Releasing while still over brings the over colour back, not the plain look.
    MouseUp(l, 5, 5);
    ProcessMessages();
    EXPECT_FALSE(l->IsMousePressed());
    EXPECT_TRUE(AnyPixelInRect(l, all, red));
    // The pointer moves to a far point of the form, so the label gets a leave and loses the over
    // state.
    MouseMoveTo(form, 300, 300);
    ProcessMessages();
    EXPECT_FALSE(l->IsMouseOver());
    EXPECT_FALSE(AnyPixelInRect(l, all, red));

    // Disabled, the pointer changes nothing.
    l->SetEnabled(false);
    MouseMoveTo(l, 5, 5);
    ProcessMessages();
    EXPECT_FALSE(l->IsMouseOver());
    // Enabled again under the pointer: the over state is picked up at once.
    l->SetEnabled(true);
    ProcessMessages();
    EXPECT_TRUE(l->IsMouseOver());
}

// This test swaps the launch hook and writes registry keys locally, so it must put the hook back
// and delete the keys at its end.
TEST_F(MouseLabelTest, UrlLabelClickOpensTheBrowserWithTheUrlAsOneArgument) {
    std::vector<TLaunchRequest> requests;
    TLaunchHook previous = SetLaunchHook([&](const TLaunchRequest& r) {
        requests.push_back(r);
        return 0;
    });
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        ASSERT_TRUE(reg.OpenKey(".htm", true));
        reg.WriteString("", "qelhtmlfile");
        reg.CloseKey();
        ASSERT_TRUE(reg.OpenKey("qelhtmlfile\\shell\\open\\command", true));
        reg.WriteString("", "/usr/bin/browser %1");
    }
    TForm* form = NewForm();
    auto* l = Make<TqelURLLabel>(form, "u", TRect(20, 20, 120, 40));
    // A URL label starts with a blue font and a purple pressed colour.
    EXPECT_EQ(l->GetFont()->GetColor(), clBlue);
    EXPECT_EQ(l->GetMouseDownColor(), clPurple);
    int clicks = 0;
    struct Sink : TObject {
        int* N;
        void Click(TObject*) { ++*N; }
    } sink;
    sink.N = &clicks;
    l->SetOnClick(TNotifyEvent(&sink, &Sink::Click));
    l->SetURL("http://x/a b;c&d");
    l->SetCaption("link");
    form->Show();
    ProcessMessages();
    // Another control triggers the link by calling the label's Click.
    l->Click();
    ProcessMessages();
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Argv, (std::vector<std::string>{"/usr/bin/browser", "http://x/a b;c&d"}));
    EXPECT_EQ(requests[0].ShowCommand, 3);
    SetLaunchHook(previous);
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    reg.DeleteKey(".htm");
    reg.DeleteKey("qelhtmlfile");
}

// Lines are joined with CR LF. Trailing empty lines are dropped and inner ones are kept. A list of
// only empty lines gives an empty caption.
TEST_F(MouseLabelTest, MultilineCaptionDropsTrailingBlankLines) {
    TForm* form = NewForm();
    auto* l = Make<TqelMultilineLabel>(form, "m", TRect(0, 0, 100, 20));
    struct Case {
        std::vector<std::string> Lines;
        std::string Caption;
    } cases[] = {
        {{"a", "b"}, "a\r\nb"},
        {{"a", "", ""}, "a"},
        {{"a", "", "b", ""}, "a\r\n\r\nb"},
        {{"", ""}, ""},
    };
    for (const Case& c : cases) {
        l->GetLines()->Clear();
        for (const auto& s : c.Lines) l->GetLines()->Add(s);
        EXPECT_EQ(l->GetCaption(), c.Caption);
    }
}

// A sound list that records the numbers it is asked to play.
class RecordingSounds : public TqelCustomWaveList {
public:
    using TqelCustomWaveList::TqelCustomWaveList;
    // Records the number instead of playing anything and reports success.
    bool PlayIndex(int index) override {
        Played.push_back(index);
        return true;
    }
    std::vector<int> Played;
};

// Sound 2 belongs to the over state and 5 to the pressed state. Each plays only when qlmSound is
// in that state's effect set: in the second case only the down set has it, so only 5 plays. A
// disabled label plays nothing.
TEST_F(MouseLabelTest, SoundsPlayByNumberOnlyWithTheSoundEffect) {
    using S = TqelLabelMouseEffects;
    struct Case {
        S Over, Down;
        bool Enabled;
        std::vector<int> Played;
    } cases[] = {
        {S{qlmUnderline, qlmSound}, S{qlmUnderline, qlmSound}, true, {2, 5}},
        {S{qlmUnderline}, S{qlmColor, qlmSound}, true, {5}},
        {S{qlmSound}, S{qlmColorShadow}, true, {2}},
        {S{}, S{}, true, {}},
        {S{qlmSound}, S{qlmSound}, false, {}},
    };
    for (const Case& c : cases) {
        TForm* form = NewForm();
        auto* sounds = new RecordingSounds(form);
        auto* l = Make<TqelMouseLabel>(form, "l", TRect(20, 20, 120, 40));
        l->SetCaption("Sounds");
        l->SetSoundList(sounds);
        l->SetSoundOver(2);
        l->SetSoundDown(5);
        l->SetMouseOverEffects(c.Over);
        l->SetMouseDownEffects(c.Down);
        l->SetEnabled(c.Enabled);
        form->Show();
        // The pointer is parked outside first, so the next move is a real enter.
        MouseMoveTo(form, 300, 300);
        ProcessMessages();
        MouseMoveTo(l, 5, 5);
        ProcessMessages();
        MouseDown(l, 5, 5);
        ProcessMessages();
        MouseUp(l, 5, 5);
        ProcessMessages();
        EXPECT_EQ(sounds->Played, c.Played);
        // Freed first, the list leaves the label without a sound list.
        delete sounds;
        EXPECT_EQ(l->GetSoundList(), nullptr);
        MouseMoveTo(form, 300, 300);
        MouseMoveTo(l, 6, 6);
        MouseDown(l, 6, 6);
        MouseUp(l, 6, 6);
        ProcessMessages();
    }
}

// With dmAutomatic, pressing the label and moving the pointer starts a drag, and the label keeps
// capture while it lasts.
TEST_F(MouseLabelTest, OverStateFollowsThePointerAfterADrag) {
    TForm* form = NewForm();
    auto* target = Make<TPanel>(form, "target", TRect(200, 200, 300, 300));
    auto* l = Make<TqelMouseLabel>(form, "l", TRect(20, 20, 120, 40));
    l->SetCaption("Drag me");
    l->SetDragMode(dmAutomatic);
    form->Show();
    ProcessMessages();
    MouseMoveTo(l, 5, 5);
    ProcessMessages();
    ASSERT_TRUE(l->IsMouseOver());
    // Dragged away and dropped elsewhere: the pointer is no longer over the label.
    MouseDown(l, 5, 5);
    ProcessMessages();
    MouseMoveTo(l, 40, 10);
    MouseMoveTo(target, 50, 50);
    ProcessMessages();
    // While dragging, the label keeps its over state even with the pointer over the panel.
    EXPECT_TRUE(l->IsMouseOver()) << "no leave while dragging";
    MouseUp(target, 50, 50);
    ProcessMessages();
    // After the drop, the state is recomputed from the pointer's real position. The pointer is on
    // the panel, so the label is neither over nor pressed.
    EXPECT_FALSE(l->Dragging());
    EXPECT_FALSE(l->IsMouseOver());
    EXPECT_FALSE(l->IsMousePressed());
    // Dragged and dropped back onto itself: over again.
    MouseMoveTo(l, 5, 5);
    MouseDown(l, 5, 5);
    MouseMoveTo(target, 50, 50);
    MouseMoveTo(l, 30, 8);
    MouseUp(l, 30, 8);
    ProcessMessages();
    EXPECT_TRUE(l->IsMouseOver());
}

} // namespace
} // namespace qel
