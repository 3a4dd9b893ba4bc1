// Owner-drawn push buttons (BS_OWNERDRAW): the button asks its parent window to draw it with
// WM_DRAWITEM, the parent control hands the request back to the button as CN_DRAWITEM; the whole
// button on paint, the pushed state at once while it is pressed, the focus when it comes and goes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/windows/ctlmessages.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

std::string Describe(const DRAWITEMSTRUCT& d) {
    std::string s = d.itemAction == ODA_DRAWENTIRE ? "entire"
                    : d.itemAction == ODA_SELECT   ? "select"
                    : d.itemAction == ODA_FOCUS    ? "focus"
                                                   : "?";
    std::string st;
    if (d.itemState & ODS_SELECTED) st += 'S';
    if (d.itemState & ODS_FOCUS) st += 'F';
    if (d.itemState & ODS_DISABLED) st += 'D';
    return st.empty() ? s : s + ":" + st;
}

// An owner-drawn button: fills itself blue while pushed, else red, and records the requests it gets.
class TOwnerButton : public TButton {
    QEL_CLASS(TOwnerButton, TButton)
    using TButton::TButton;
    std::vector<std::string> Draws;
    std::vector<DRAWITEMSTRUCT> Items;

protected:
    void CreateParams(TCreateParams& params) override {
        TButton::CreateParams(params);
        params.Style = (params.Style & ~static_cast<DWORD>(BS_TYPEMASK)) | BS_OWNERDRAW;
    }
    void Dispatch(TMessage& m) override {
        if (m.Msg == CN_DRAWITEM) {
            const auto& d = *reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
            Draws.push_back(Describe(d));
            Items.push_back(d);
            HBRUSH b = CreateSolidBrush((d.itemState & ODS_SELECTED) ? RGB(0, 0, 255) : RGB(255, 0, 0));
            FillRect(d.hDC, &d.rcItem, b);
            DeleteObject(b);
            m.Result = 1;
            return;
        }
        TButton::Dispatch(m);
    }
};
QEL_IMPLEMENT_CLASS(TOwnerButton)

// An owner-drawn button class that paints itself and leaves the requests alone: green, yellow pushed.
class TSelfPaintingButton : public TButton {
    QEL_CLASS(TSelfPaintingButton, TButton)
    using TButton::TButton;

protected:
    void CreateParams(TCreateParams& params) override {
        TButton::CreateParams(params);
        params.Style = (params.Style & ~static_cast<DWORD>(BS_TYPEMASK)) | BS_OWNERDRAW;
    }
    void Paint() override {
        Canvas()->GetBrush()->SetColor(FPressed ? clYellow : clLime);
        Canvas()->FillRect(GetClientRect());
    }
};
QEL_IMPLEMENT_CLASS(TSelfPaintingButton)

// A parent that sees the requests on their way and may keep them.
class TDrawParent : public TPanel {
    QEL_CLASS(TDrawParent, TPanel)
    using TPanel::TPanel;
    std::vector<DRAWITEMSTRUCT> Seen;
    bool Keep = false;

protected:
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_DRAWITEM) {
            Seen.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam));
            if (Keep) {
                m.Result = 1;
                return;
            }
        }
        TPanel::WndProc(m);
    }
};
QEL_IMPLEMENT_CLASS(TDrawParent)

class OwnerDrawButtons : public ControlsTest {
protected:
    void SetUp() override {
        Form = NewForm();
        Edit = Make<TEdit>(Form, "E", {10, 10, 100, 31});
        Parent = Make<TDrawParent>(Form, "P", {10, 50, 210, 150});
        Button = Make<TOwnerButton>(Parent, "B", {20, 20, 100, 45});
        Button->SetOnClick(TNotifyEvent([this](TObject*) { ++Clicks; }));
        Form->Show();
        Edit->SetFocus();
        ProcessMessages();
    }
    std::vector<std::string> Take() {
        std::vector<std::string> d = std::move(Button->Draws);
        Button->Draws.clear();
        return d;
    }
    using V = std::vector<std::string>;
    TForm* Form = nullptr;
    TEdit* Edit = nullptr;
    TDrawParent* Parent = nullptr;
    TOwnerButton* Button = nullptr;
    int Clicks = 0;
};

TEST_F(OwnerDrawButtons, TheButtonGetsTheDrawRequestsOfEachStep) {
    EXPECT_EQ(GetWindowLong(Button->Handle(), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_TRUE(Button->IsOwnerDrawn());
    EXPECT_EQ(Take(), V{"entire"});
    EXPECT_EQ(PixelAt(Button, 40, 12), 0xFF0000u);

    struct Step {
        const char* what;
        std::function<void()> act;
        V draws;
        uint32_t pixel; // the button's centre afterwards
    };
    const Step steps[] = {
        // The press takes the focus, pushes the button, and the default look changes with the focus.
        {"press", [&] { MouseDown(Button, 40, 12); }, V{"focus:F", "select:SF", "entire:SF"}, 0x0000FFu},
        {"drag out", [&] { MouseMoveTo(Button, 200, 12); }, V{"select:F"}, 0xFF0000u},
        {"drag out further", [&] { MouseMoveTo(Button, 220, 30); }, V{}, 0xFF0000u},
        {"drag back in", [&] { MouseMoveTo(Button, 41, 12); }, V{"select:SF"}, 0x0000FFu},
        {"release", [&] { MouseUp(Button, 41, 12); }, V{"select:F"}, 0xFF0000u},
        {"space down",
         [&] {
             PostMessage(Button->Handle(), WM_KEYDOWN, VK_SPACE, 0);
             ProcessMessages();
         },
         V{"select:SF"}, 0x0000FFu},
        {"space up",
         [&] {
             PostMessage(Button->Handle(), WM_KEYUP, VK_SPACE, 0);
             ProcessMessages();
         },
         V{"select:F"}, 0xFF0000u},
        {"focus leaves",
         [&] {
             Edit->SetFocus();
             ProcessMessages();
         },
         V{"focus", "entire"}, 0xFF0000u},
        {"repaint", [&] { Button->Repaint(); }, V{"entire"}, 0xFF0000u},
        {"disabled",
         [&] {
             Button->SetEnabled(false);
             ProcessMessages();
         },
         V{"entire:D"}, 0xFF0000u},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(Take(), s.draws);
        EXPECT_EQ(PixelAt(Button, 40, 12), s.pixel);
    }
    EXPECT_EQ(Clicks, 2) << "the mouse click and the space bar";
    // Every request went through the parent with the button's window, DC and client rectangle.
    for (const DRAWITEMSTRUCT& d : Button->Items) {
        EXPECT_EQ(d.CtlType, ODT_BUTTON);
        EXPECT_EQ(d.hwndItem, Button->Handle());
        EXPECT_NE(d.hDC, nullptr);
        EXPECT_EQ(d.rcItem, Button->GetClientRect());
    }
    EXPECT_EQ(Parent->Seen.size(), Button->Items.size());
}

TEST_F(OwnerDrawButtons, AParentThatKeepsTheRequestDrawsInstead) {
    Take();
    Parent->Seen.clear();
    Parent->Keep = true;
    Button->Repaint();
    EXPECT_TRUE(Take().empty());
    ASSERT_EQ(Parent->Seen.size(), 1u);
    EXPECT_EQ(Parent->Seen[0].hwndItem, Button->Handle());
    EXPECT_EQ(Parent->Seen[0].itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
    // Buttons that are not owner-drawn draw themselves and ask nobody.
    auto* plain = Make<TButton>(Parent, "Plain", {110, 20, 190, 45});
    Parent->Seen.clear();
    ProcessMessages();
    MouseDown(plain, 10, 10);
    MouseUp(plain, 10, 10);
    plain->Repaint();
    for (const DRAWITEMSTRUCT& d : Parent->Seen) EXPECT_NE(d.hwndItem, plain->Handle());
    EXPECT_FALSE(plain->IsOwnerDrawn());
    EXPECT_NE(PixelAt(plain, 40, 12), 0xFF0000u);
}

TEST_F(OwnerDrawButtons, AButtonThatPaintsItselfRepaintsWhenNobodyDrawsTheChange) {
    auto* self = Make<TSelfPaintingButton>(Parent, "Self", {110, 20, 190, 45});
    ProcessMessages();
    EXPECT_TRUE(self->IsOwnerDrawn());
    EXPECT_EQ(PixelAt(self, 40, 12), 0x00FF00u);
    MouseDown(self, 40, 12);
    EXPECT_EQ(PixelAt(self, 40, 12), 0xFFFF00u) << "pushed";
    MouseMoveTo(self, 200, 12);
    EXPECT_EQ(PixelAt(self, 40, 12), 0x00FF00u) << "dragged out";
    MouseUp(self, 200, 12);
    EXPECT_EQ(PixelAt(self, 40, 12), 0x00FF00u);
    EXPECT_TRUE(self->Focused());
    // Its requests still reached the parent.
    int asked = 0;
    for (const DRAWITEMSTRUCT& d : Parent->Seen) asked += d.hwndItem == self->Handle();
    EXPECT_GE(asked, 3) << "focus, pushed, released";
}

} // namespace
} // namespace qel
