// Picture buttons driven by scripted mouse and keyboard input on the headless desktop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "buttons/pic_button.h"
#include "platform/controls/actions.h"
#include "platform/core/filer.h"
#include "platform/system/sound.h"
#include "tests/buttons/recording_wave_list.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// Records every sound index it is asked to play.
class TRecordingPlayer : public TComponent, public IqelSoundPlayer {
    QEL_CLASS(TRecordingPlayer, TComponent)
    using TComponent::TComponent;
    // Always reports success, so the button sees every index as played.
    bool PlayIndex(int index) override {
        Played.push_back(index);
        return true;
    }
    // The indices in the order they were requested.
    std::vector<int> Played;
};
QEL_IMPLEMENT_CLASS(TRecordingPlayer)

// Logs the events of a button in the order they run, including the click action.
class TLoggedBtn : public TqelPicSpeedBtn {
    QEL_CLASS(TLoggedBtn, TqelPicSpeedBtn)
    using TqelPicSpeedBtn::TqelPicSpeedBtn;
    // When null, ClickAction logs nothing.
    std::vector<std::string>* Log = nullptr;

protected:
    // Overridden so the scripts can show that the click action runs after "before" and before the
    // OnClick handler.
    void ClickAction() override {
        if (Log) Log->push_back("action");
    }
};
QEL_IMPLEMENT_CLASS(TLoggedBtn)

class PicButtonTest : public ControlsTest {
protected:
    void SetUp() override {
        Form = NewForm();
        Form->SetBounds(100, 100, 400, 300);
        // One recording player is shared by every button that MakeButton creates.
        Sounds = new TRecordingPlayer(Form);
        // Btn is 50 x 20, so client rows 0 to 19 lie inside, 20 is the bottom edge, and points
        // such as (5,60) and (200,200) are outside.
        Btn = MakeButton("Btn", TRect(10, 10, 60, 30));
        // The form is shown and pending messages are handled before any scripted input reaches the
        // button.
        Form->Show();
        ProcessMessages();
    }
    // Every button made here logs into the same Log and uses hover sound 7 and press sound 3, so a
    // test can check both the event order and which sounds played.
    TLoggedBtn* MakeButton(const std::string& name, TRect r) {
        auto* b = Make<TLoggedBtn>(Form, name, r);
        b->Log = &Log;
        b->SetSoundList(Sounds);
        b->SetSoundOver(7);
        b->SetSoundDown(3);
        b->SetOnMouseEnter([this](TObject*) { Log.push_back("enter"); });
        b->SetOnMouseLeave([this](TObject*) { Log.push_back("leave"); });
        b->SetOnMouseDown([this](TObject*, TMouseButton, TShiftState, int, int) { Log.push_back("down"); });
        b->SetOnMouseUp([this](TObject*, TMouseButton, TShiftState, int, int) { Log.push_back("up"); });
        b->SetBeforeClick([this](TObject*, bool& cancel) {
            Log.push_back("before");
            // CancelClick lets a test veto the click from the BeforeClick handler.
            cancel = CancelClick;
        });
        b->SetOnClick([this](TObject*) { Log.push_back("click"); });
        return b;
    }
    // One scripted step on Btn.
    void Step(char s) {
        switch (s) {
        case 'E': MouseMoveTo(Btn, 5, 5); break;       // enter
        case 'P': MouseDown(Btn, 5, 5); break;         // press inside
        // The mouse is still pressed, so the button keeps receiving moves while the cursor is
        // outside it.
        case 'O': MouseMoveTo(Btn, 5, 60); break;      // move outside (captured)
        case 'I': MouseMoveTo(Btn, 6, 6); break;       // back inside
        // The release happens wherever the cursor currently is, so "R" after "O" releases outside
        // the button.
        case 'R': MouseUp(Btn, CurX(), CurY()); break; // release where the mouse is
        case 'L': MouseMoveTo(Btn, 200, 200); break;   // leave to the bare form
        default: FAIL() << "unknown step " << s;
        }
    }
    // Converts the cursor's screen position into Btn's client coordinates for the release step.
    int CurX() { return Btn->ScreenToClient(CursorPosition()).X; }
    int CurY() { return Btn->ScreenToClient(CursorPosition()).Y; }

    TForm* Form = nullptr;
    TRecordingPlayer* Sounds = nullptr;
    TLoggedBtn* Btn = nullptr;
    std::vector<std::string> Log;
    bool CancelClick = false;
};

const char* StateName(TqelGlyphState s) {
    switch (s) {
    case gsUp: return "up";
    case gsDisabled: return "disabled";
    case gsDown: return "down";
    case gsExclusive: return "exclusive";
    case gsHot: return "hot";
    }
    // Reached only for values outside the five listed states.
    return "?";
}

struct MouseScript {
    const char* Name;
    const char* Steps;
    int GroupIndex;
    bool AllowAllUp;
    // One entry per step character, recorded after that step runs.
    std::vector<std::string> States; // face state after each step
    std::vector<std::string> Events;
    // The sound indices requested during the script: 7 on hover, 3 on press.
    std::vector<int> Played;
    // Whether the button is still latched when the script ends.
    bool DownAfter;
};

// Every script starts with the cursor away from the button and all logs cleared. A release inside
// fires before, action and click, while a release outside fires only down and up. In a group, the
// button stays in the exclusive state even after the mouse leaves.
TEST_F(PicButtonTest, ScriptedMouseTable) {
    const std::vector<MouseScript> scripts = {
        {"click",
         "EPRL",
         0,
         false,
         {"hot", "down", "hot", "up"},
         {"enter", "down", "up", "before", "action", "click", "leave"},
         {7, 3},
         false},
        {"press, out, in, release",
         "EPOIRL",
         0,
         false,
         {"hot", "down", "hot", "down", "hot", "up"},
         {"enter", "down", "up", "before", "action", "click", "leave"},
         {7, 3},
         false},
        {"press, out, release outside: no click",
         "EPOR",
         0,
         false,
         {"hot", "down", "hot", "up"},
         {"enter", "down", "up", "leave"},
         {7, 3},
         false},
        {"hover only", "EL", 0, false, {"hot", "up"}, {"enter", "leave"}, {7}, false},
        {"group latch",
         "EPRL",
         5,
         false,
         {"hot", "down", "exclusive", "exclusive"},
         {"enter", "down", "up", "before", "action", "click", "leave"},
         {7, 3},
         true},
        {"group latch, press out, release outside",
         "EPOR",
         5,
         false,
         {"hot", "down", "hot", "up"},
         {"enter", "down", "up", "leave"},
         {7, 3},
         false},
    };
    for (const auto& sc : scripts) {
        SCOPED_TRACE(sc.Name);
        MouseMoveTo(Btn, 200, 200);
        Btn->SetGroupIndex(sc.GroupIndex);
        // AllowAllUp is turned on before Down is cleared and set to the script's value only
        // afterwards, so clearing a latch left by the previous script does not depend on that
        // value.
        Btn->SetAllowAllUp(true);
        Btn->SetDown(false);
        Btn->SetAllowAllUp(sc.AllowAllUp);
        Log.clear();
        Sounds->Played.clear();
        std::vector<std::string> states;
        for (const char* s = sc.Steps; *s; ++s) {
            Step(*s);
            // The face state is read after each step, giving one state per step character.
            states.push_back(StateName(Btn->FaceState()));
        }
        EXPECT_EQ(states, sc.States);
        EXPECT_EQ(Log, sc.Events);
        EXPECT_EQ(Sounds->Played, sc.Played);
        EXPECT_EQ(Btn->GetDown(), sc.DownAfter);
        // No script may leave the button tracking the mouse.
        EXPECT_FALSE(Btn->Tracking());
    }
}

TEST_F(PicButtonTest, ReleaseOnTheBottomEdgeCountsAsInside) {
    struct Row {
        int Y;
        bool Clicks;
    };
    // Row 20 is the bottom edge of the 20-high button and still counts as inside; 21 and -1 lie
    // outside.
    for (Row row : {Row{19, true}, Row{20, true}, Row{21, false}, Row{-1, false}}) {
        SCOPED_TRACE(row.Y);
        MouseMoveTo(Btn, 5, 5);
        Log.clear();
        MouseDown(Btn, 5, 5);
        MouseUp(Btn, 5, row.Y);
        bool clicked = std::find(Log.begin(), Log.end(), "click") != Log.end();
        EXPECT_EQ(clicked, row.Clicks);
        // Moving away resets the hover, so the next row begins with a fresh enter.
        MouseMoveTo(Btn, 200, 200);
    }
}

TEST_F(PicButtonTest, CancelledPressLeavesTheButtonAloneAndSwallowsTheRelease) {
    int cancelled = 0;
    TMouseButton seenButton = mbMiddle;
    TShiftState seenShift;
    // This handler records what it receives and cancels every press.
    Btn->SetBeforeMouseDown([&](TObject*, TMouseButton b, TShiftState s, int, int, bool& cancel) {
        seenButton = b;
        seenShift = s;
        cancel = true;
        ++cancelled;
    });
    MouseMoveTo(Btn, 5, 5);
    Log.clear();
    // The hover sound from the move above is cleared, so a press sound would be the only one
    // recorded.
    Sounds->Played.clear();
    MouseDown(Btn, 5, 5);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(seenButton, mbLeft);
    EXPECT_TRUE(seenShift.Contains(ssLeft));
    // A cancelled press leaves the button hot, since the cursor is still over it, and it does not
    // start tracking.
    EXPECT_EQ(Btn->FaceState(), gsHot);
    EXPECT_FALSE(Btn->Tracking());
    MouseUp(Btn, 5, 5);
    // The release of a cancelled press is swallowed: not even "up" is logged.
    EXPECT_TRUE(Log.empty()) << Log.front();
    EXPECT_TRUE(Sounds->Played.empty());
    // The cancelled press takes no mouse capture.
    EXPECT_EQ(GetCaptureControl(), nullptr);
    // The next, uncancelled press clicks as usual.
    Btn->SetBeforeMouseDown({});
    MouseDown(Btn, 5, 5);
    MouseUp(Btn, 5, 5);
    EXPECT_EQ(Log, (std::vector<std::string>{"down", "up", "before", "action", "click"}));
}

TEST_F(PicButtonTest, CancelledClickKeepsTheVisualRelease) {
    // The BeforeClick handler in MakeButton now vetoes every click.
    CancelClick = true;
    MouseMoveTo(Btn, 5, 5);
    Log.clear();
    MouseDown(Btn, 5, 5);
    MouseUp(Btn, 5, 5);
    // With the veto, the click action and OnClick never run, but down, up and before still do.
    EXPECT_EQ(Log, (std::vector<std::string>{"down", "up", "before"}));
    // The face still goes back to hot, as it would after a normal release.
    EXPECT_EQ(Btn->FaceState(), gsHot);
}

TEST_F(PicButtonTest, GroupsLatchOneButtonAmongSiblings) {
    auto* other = MakeButton("Other", TRect(70, 10, 120, 30));
    auto* third = MakeButton("Third", TRect(130, 10, 180, 30));
    // Third sits in another group, to show later that group 1 clicks leave it alone.
    third->SetGroupIndex(2);
    Btn->SetGroupIndex(1);
    other->SetGroupIndex(1);
    ProcessMessages();

    ClickControl(Btn, 5, 5);
    EXPECT_TRUE(Btn->GetDown());
    ClickControl(other, 5, 5);
    EXPECT_TRUE(other->GetDown());
    EXPECT_FALSE(Btn->GetDown());
    // Btn was unlatched by the click on other and the cursor is no longer over it, so its face is
    // plain up.
    EXPECT_EQ(Btn->FaceState(), gsUp);
    // Without AllowAllUp a click on the latched one keeps it latched...
    ClickControl(other, 5, 5);
    EXPECT_TRUE(other->GetDown());
    // ...with it the click releases; writing it reaches the whole group.
    Btn->SetAllowAllUp(true);
    // Setting AllowAllUp on one member of the group reaches the other members.
    EXPECT_TRUE(other->GetAllowAllUp());
    ClickControl(other, 5, 5);
    EXPECT_FALSE(other->GetDown());
    // Another group is untouched.
    third->SetDown(true);
    ClickControl(Btn, 5, 5);
    EXPECT_TRUE(Btn->GetDown());
    EXPECT_TRUE(third->GetDown());
}

TEST_F(PicButtonTest, DownStaysFalseWithoutAGroupAndForeignSendersAreIgnored) {
    // Without a group index, setting Down is ignored.
    Btn->SetDown(true);
    EXPECT_FALSE(Btn->GetDown());
    Btn->SetGroupIndex(4);
    Btn->SetDown(true);
    ASSERT_TRUE(Btn->GetDown());
    // A group notification from something that is not a picture button changes nothing.
    auto* label = new TLabel(Form);
    label->SetParent(Form);
    TMessage m;
    m.Msg = CM_QELBUTTONPRESSED;
    m.WParam = 4;
    // LParam names the sender; the sender here is a label, not a picture button, so the latched
    // button must ignore the message.
    m.LParam = reinterpret_cast<intptr_t>(label);
    Form->Broadcast(m);
    EXPECT_TRUE(Btn->GetDown());
    // The platform's own button-pressed message (used by other button kinds) is not the group message.
    m.Msg = CM_BUTTONPRESSED;
    Form->Broadcast(m);
    EXPECT_TRUE(Btn->GetDown());
}

TEST_F(PicButtonTest, ToggleButtonsFormGroupsOfTheirOwnAndSwitchHints) {
    std::vector<int> groups;
    for (int i = 0; i < 4; ++i) {
        // Each new toggle button gets a non-zero group index of its own, AllowAllUp on and popup
        // off.
        auto* t = new TqelToggleBtn(Form);
        groups.push_back(t->GetGroupIndex());
        EXPECT_NE(t->GetGroupIndex(), 0);
        EXPECT_TRUE(t->GetAllowAllUp());
        EXPECT_FALSE(t->GetPopup());
    }
    std::sort(groups.begin(), groups.end());
    // After sorting, unique removing nothing proves that the four generated group indices are
    // distinct.
    EXPECT_EQ(std::unique(groups.begin(), groups.end()), groups.end());

    auto* t = Make<TqelToggleBtn>(Form, "Toggle", TRect(10, 50, 60, 70));
    t->SetHintUp("Switch on");
    t->SetHintDown("Switch off");
    // While the button is up, it shows HintUp.
    EXPECT_EQ(t->GetHint(), "Switch on");
    std::vector<std::string> ev;
    t->SetOnClickDown([&](TObject*) { ev.push_back("down"); });
    t->SetOnClickUp([&](TObject*) { ev.push_back("up"); });
    ProcessMessages();
    // The first click latches the toggle and switches to HintDown; the second releases it and
    // switches back, firing OnClickDown and then OnClickUp.
    ClickControl(t, 5, 5);
    EXPECT_TRUE(t->GetDown());
    EXPECT_EQ(t->GetHint(), "Switch off");
    ClickControl(t, 5, 5);
    EXPECT_FALSE(t->GetDown());
    EXPECT_EQ(t->GetHint(), "Switch on");
    EXPECT_EQ(ev, (std::vector<std::string>{"down", "up"}));
    // The stored group index wins over the generated one.
    t->SetGroupIndex(77);
    t->SetDown(true);
    // The written form must carry the group index 77 that was set explicitly, not the generated
    // one.
    std::string text = WriteComponent(Form);
    EXPECT_NE(text.find("GroupIndex = 77"), std::string::npos);
}

TEST_F(PicButtonTest, AltAcceleratorClicks) {
    // The ampersand marks G as the accelerator.
    Btn->SetCaption("&Go");
    Log.clear();
    AltKey('g');
    // The accelerator goes through the full event sequence, including down and up, just as a mouse
    // click would.
    EXPECT_EQ(Log, (std::vector<std::string>{"down", "up", "before", "action", "click"}));
    Log.clear();
    AltKey('x');
    EXPECT_TRUE(Log.empty());
    // A disabled button ignores its accelerator.
    Btn->SetEnabled(false);
    AltKey('g');
    EXPECT_TRUE(Log.empty());
}

TEST_F(PicButtonTest, SoundsNeedAListAndAnIndex) {
    struct Row {
        bool List;
        int Over, Down;
        std::vector<int> Played;
    };
    // The rows cover: both sounds played; no list, so nothing plays; a hover index of -1 skipped;
    // a press index of -1 skipped.
    for (const Row& row :
         {Row{true, 7, 3, {7, 3}}, Row{false, 7, 3, {}}, Row{true, -1, 2, {2}}, Row{true, 1, -1, {1}}}) {
        Btn->SetSoundList(row.List ? Sounds : nullptr);
        Btn->SetSoundOver(row.Over);
        Btn->SetSoundDown(row.Down);
        Sounds->Played.clear();
        MouseMoveTo(Btn, 5, 5);
        MouseDown(Btn, 5, 5);
        MouseUp(Btn, 5, 5);
        // Moving away resets the hover, so the next row's enter plays its hover sound again.
        MouseMoveTo(Btn, 200, 200);
        EXPECT_EQ(Sounds->Played, row.Played);
    }
    // The library's own sound lists play too.
    auto* waves = new TRecordingWaveList(Form);
    Btn->SetSoundList(waves);
    Btn->SetSoundOver(4);
    Btn->SetSoundDown(9);
    MouseMoveTo(Btn, 5, 5);
    MouseDown(Btn, 5, 5);
    MouseUp(Btn, 5, 5);
    MouseMoveTo(Btn, 200, 200);
    EXPECT_EQ(waves->Played, (std::vector<int>{4, 9}));
    // The list going away clears the reference.
    Btn->SetSoundList(Sounds);
    // Deleting the list must clear the button's reference; the move afterwards shows that hovering
    // with the cleared list still works.
    delete Sounds;
    // Nulled so that the fixture's pointer no longer names the deleted player.
    Sounds = nullptr;
    EXPECT_EQ(Btn->GetSoundList(), nullptr);
    MouseMoveTo(Btn, 5, 5);
}

// ---- paint probes ----

class PicButtonPaintTest : public PicButtonTest {};

TEST_F(PicButtonPaintTest, PopupShowsTheFrameOnlyWhileHot) {
    Btn->SetColor(clSilver);
    // With popup on, the thin frame is drawn only while the cursor is over the button; otherwise
    // corner (0,0) shows the plain face colour.
    Btn->SetStyle(qbsThin);
    ProcessMessages();
    const uint32_t face = ColorRefToPixel(ColorRef(clSilver));
    EXPECT_EQ(PixelAt(Btn, 0, 0), face);
    MouseMoveTo(Btn, 5, 5);
    EXPECT_NE(PixelAt(Btn, 0, 0), face);
    MouseMoveTo(Btn, 200, 200);
    EXPECT_EQ(PixelAt(Btn, 0, 0), face);
    // With popup off, the frame is drawn all the time.
    Btn->SetPopup(false);
    ProcessMessages();
    EXPECT_NE(PixelAt(Btn, 0, 0), face);
}

TEST_F(PicButtonPaintTest, LatchedFaceIsCheckeredAndPressedGlyphMovesByOne) {
    // A 4x4 picture with one black pixel at (1,1) on a fuchsia key.
    TBitmap bmp(4, 4);
    bmp.GetCanvas()->GetBrush()->SetColor(clFuchsia);
    bmp.GetCanvas()->FillRect(TRect(0, 0, 4, 4));
    bmp.GetCanvas()->SetPixel(1, 1, clBlack);
    TPicture pic;
    pic.SetBitmap(&bmp);
    Btn->SetPicture(&pic);
    Btn->SetColor(clSilver);
    Btn->SetPopup(false);
    Btn->SetLayout(qblGlyphCenter);
    // A group index lets the press below latch the button, so the latched face can be checked.
    Btn->SetGroupIndex(3);
    ProcessMessages();
    auto findBlack = [&]() {
        // The scan skips a 2-pixel border and returns the first black pixel row by row, which is
        // the glyph's single black pixel.
        for (int y = 2; y < 18; ++y)
            for (int x = 2; x < 48; ++x)
                if (PixelAt(Btn, x, y) == 0) return TPoint{x, y};
        return TPoint{-1, -1};
    };
    TPoint up = findBlack();
    ASSERT_NE(up.X, -1);
    // The press at (30,5) is away from the centred glyph, and the glyph is read while the button
    // is held down.
    MouseDown(Btn, 30, 5);
    TPoint down = findBlack();
    // While pressed, the glyph is drawn one pixel right and one pixel down.
    EXPECT_EQ(down.X, up.X + 1);
    EXPECT_EQ(down.Y, up.Y + 1);
    MouseUp(Btn, 30, 5);
    ASSERT_TRUE(Btn->GetDown());
    // The latched face away from the glyph alternates between two colours pixel by pixel.
    uint32_t a = PixelAt(Btn, 40, 10), b = PixelAt(Btn, 41, 10), c = PixelAt(Btn, 41, 11);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, c);
}

TEST_F(PicButtonPaintTest, FocusRectangleIsDrawnInsideByTwo) {
    Btn->SetColor(clSilver);
    Btn->SetPopup(false);
    ProcessMessages();
    // Column 2 is where the focus rectangle, inset by two pixels, will run down the left side.
    const uint32_t before = PixelAt(Btn, 2, 10);
    Btn->SetFocusRect(true);
    ProcessMessages();
    EXPECT_NE(PixelAt(Btn, 2, 10), before);
    // The centre of the button keeps the plain face colour.
    EXPECT_EQ(PixelAt(Btn, 25, 10), ColorRefToPixel(ColorRef(clSilver)));
}

// ---- actions and streaming ----

TEST_F(PicButtonTest, ActionLinksDownAndImageIndexAndStoresThemOnlyWhenUnlinked) {
    // While an action is linked, it drives Down and ImageIndex, and the button writes neither
    // ImageIndex nor TransparentColor to the form stream.
    auto* act = new TAction(Form);
    act->SetName("Act");
    act->SetChecked(true);
    act->SetImageIndex(4);
    // With a group and AllowAllUp, Down can follow the action's Checked value in both directions.
    Btn->SetGroupIndex(9);
    Btn->SetAllowAllUp(true);
    Btn->SetAction(act);
    EXPECT_TRUE(Btn->GetDown());
    EXPECT_EQ(Btn->GetImageIndex(), 4);
    act->SetChecked(false);
    EXPECT_FALSE(Btn->GetDown());
    std::string text = WriteComponent(Form);
    size_t at = text.find("object Btn");
    ASSERT_NE(at, std::string::npos);
    // Cuts the stream from "object Btn" to the next "end", giving only the button's own
    // properties.
    std::string own = text.substr(at, text.find("end", at) - at);
    EXPECT_EQ(own.find("ImageIndex"), std::string::npos) << own;
    EXPECT_EQ(own.find("TransparentColor"), std::string::npos) << own;
    // After unlinking, explicitly set values are written again.
    Btn->SetAction(nullptr);
    Btn->SetImageIndex(2);
    Btn->SetTransparentColor(clLime);
    text = WriteComponent(Form);
    at = text.find("object Btn");
    own = text.substr(at, text.find("end", at) - at);
    EXPECT_NE(own.find("ImageIndex = 2"), std::string::npos) << own;
    EXPECT_NE(own.find("TransparentColor"), std::string::npos) << own;
}

TEST_F(PicButtonTest, PicBtnStatesFollowPressFocusAndDefaultLook) {
    auto* pb = Make<TqelPicBtn>(Form, "Pic", TRect(10, 100, 110, 130));
    pb->SetCaption("Pic");
    ProcessMessages();
    // A picture button defaults to auto-detected style, popup off and spacing 4.
    EXPECT_EQ(pb->GetStyle(), qbsAutoDetect);
    EXPECT_FALSE(pb->GetPopup());
    EXPECT_EQ(pb->GetSpacing(), 4);
    struct Row {
        bool Enabled, Pressed, Focused, DefaultLook;
        TqelGlyphState State;
    };
    // Pressed gives down; focus or the default look gives hot; disabled wins over everything else.
    for (Row r : {Row{true, false, false, false, gsUp}, Row{true, true, false, false, gsDown},
                  Row{true, false, true, false, gsHot}, Row{true, false, false, true, gsHot},
                  Row{false, true, true, false, gsDisabled}}) {
        pb->SetEnabled(r.Enabled);
        pb->SetButtonStyle(r.DefaultLook);
        EXPECT_EQ(pb->DrawState(r.Pressed, r.Focused), r.State);
    }
    pb->SetEnabled(true);
    pb->SetButtonStyle(false);
    Sounds->Played.clear();
    pb->SetSoundList(Sounds);
    pb->SetSoundDown(5);
    pb->SetSoundOver(6);
    MouseMoveTo(pb, 5, 5);
    // Hovering plays the over sound 6, then the click plays the down sound 5.
    ClickControl(pb, 5, 5);
    EXPECT_EQ(Sounds->Played, (std::vector<int>{6, 5}));
}

TEST_F(PicButtonTest, DisabledPicBtnWithoutShadowDrawsTheCaptionOnceInTheShadowColour) {
    auto* pb = Make<TqelPicBtn>(Form, "Pic", TRect(10, 100, 110, 130));
    pb->SetCaption("WWW");
    pb->SetColor(clSilver);
    // The default is no disabled shadow, which selects the single-copy look.
    ASSERT_FALSE(pb->GetDisabledShadow());
    pb->SetEnabled(false);
    ProcessMessages();
    const uint32_t shadow = ColorRefToPixel(GetSysColor(COLOR_BTNSHADOW));
    const uint32_t white = ColorRefToPixel(RGB(255, 255, 255));
    // The caption area must contain the shadow colour but no white copy.
    EXPECT_TRUE(AnyPixelInRect(pb, TRect(20, 5, 80, 25), shadow));
    EXPECT_FALSE(AnyPixelInRect(pb, TRect(20, 5, 80, 25), white));
}

} // namespace
} // namespace qel

namespace qel {
namespace {

// A real sound list on a button: the sounds it names are heard (here: noted by the recording sink).
TEST_F(PicButtonTest, AWaveListPlaysTheButtonsSoundsFromItsFiles) {
    // The recording sink replaces the global sound sink for this test, and the previous sink is
    // restored at the end.
    auto sink = std::make_shared<TRecordingSoundSink>();
    std::shared_ptr<TSoundSink> previous = SetSoundSink(sink);
    // The process id in the folder name keeps concurrent test runs from sharing files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("qel_button_sounds_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto wave = [](uint32_t frames) {
        // A mono 8-bit PCM wave of `frames` silent samples at 8000 Hz.
        auto u32 = [](std::string& s, uint32_t v) {
            // Appends v as four little-endian bytes.
            for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        std::string fmt("\x01\x00\x01\x00", 4);
        u32(fmt, 8000);
        u32(fmt, 8000);
        fmt += std::string("\x01\x00\x08\x00", 4);
        std::string body = "WAVEfmt ";
        u32(body, 16);
        body += fmt + "data";
        u32(body, frames);
        // Odd frame counts get one pad byte, since RIFF chunk data is word aligned.
        body += std::string(frames + frames % 2, '\x80');
        std::string out = "RIFF";
        // The RIFF size counts every byte that follows the size field.
        u32(out, static_cast<uint32_t>(body.size()));
        return out + body;
    };
    auto* list = new TqelWaveList(Form);
    // Item 0 holds 100 frames, item 1 holds 200 and item 2 holds 300, so a recorded frame count
    // identifies which file played.
    for (uint32_t frames : {100u, 200u, 300u}) {
        const std::string path = (dir / (std::to_string(frames) + ".wav")).string();
        std::ofstream(path, std::ios::binary) << wave(frames);
        list->GetItems()->Add(path);
    }
    Btn->SetSoundList(list);
    // A hover should play item 2 (300 frames) and a press item 0 (100 frames), in that order.
    Btn->SetSoundOver(2);
    Btn->SetSoundDown(0);
    MouseMoveTo(Btn, 5, 5);
    MouseDown(Btn, 5, 5);
    MouseUp(Btn, 5, 5);
    std::vector<size_t> frames;
    for (const TSoundRecord& r : sink->Records()) frames.push_back(r.Frames);
    EXPECT_EQ(frames, (std::vector<size_t>{300, 100}));
    // The list's index is left at the last item it played.
    EXPECT_EQ(list->GetIndex(), 0);
    // An index past the list plays nothing and breaks nothing.
    Btn->SetSoundDown(9);
    MouseDown(Btn, 5, 5);
    MouseUp(Btn, 5, 5);
    EXPECT_EQ(sink->Records().size(), 2u);
    EXPECT_EQ(Btn->FaceState(), gsHot);
    // Stops any sound still playing before the sink is swapped back.
    sndPlaySound(nullptr, SND_SYNC);
    SetSoundSink(previous);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace qel
