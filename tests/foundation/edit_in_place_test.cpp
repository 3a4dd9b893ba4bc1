/*
 * Checks EditInPlace, which opens a shared in-place editor over a rectangle of a control, waits
 * until the edit ends and returns whether it was accepted, writing the text back only then.
 * Because the call returns only once the edit is over, each test queues its keystrokes and clicks
 * through Input before calling it, and makes its observations during the edit from the editor's
 * OnChange handler. The fixture puts the target inside a panel and adds default and cancel buttons
 * and another edit, so tests can check coordinate mapping and that no key reaches anything but the
 * editor.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/edge_panel.h"
#include "foundation/edit_in_place.h"
#include "platform/graphics/font.h"
#include "tests/foundation/desktop_fixture.h"

namespace qel {
namespace {

using testing_support::DesktopTest;

class EditInPlaceTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        Form = static_cast<TForm*>(TCustomForm::CreateNew(Application));
        Form->SetBounds(100, 80, 400, 300);
        // The edited control sits inside a panel, so its client origin differs from the form's.
        Panel = new TqelEdgePanel(Form);
        Panel->SetParent(Form);
        Panel->SetBounds(20, 30, 300, 200);
        Target = new TqelEdgePanel(Form);
        Target->SetParent(Panel);
        Target->SetBounds(15, 25, 200, 100);
        // Enter and Escape would normally press the default and cancel buttons; the click counters
        // prove that they did not during an edit.
        OkButton = new TButton(Form);
        OkButton->SetParent(Form);
        OkButton->SetBounds(10, 240, 75, 25);
        OkButton->SetDefault(true);
        OkButton->SetOnClick([this](TObject*) { ++OkClicks; });
        CancelButton = new TButton(Form);
        CancelButton->SetParent(Form);
        CancelButton->SetBounds(100, 240, 75, 25);
        CancelButton->SetCancel(true);
        CancelButton->SetOnClick([this](TObject*) { ++CancelClicks; });
        Other = new TEdit(Form);
        Other->SetParent(Form);
        Other->SetBounds(200, 240, 100, 21);
        Form->Show();
        Settle();
    }
    // Runs an edit over {5, 6, 105, 26} in Target's client coordinates with the target's font and
    // a single border.
    bool Edit(std::string& text) {
        return EditInPlace(Target, TRect{5, 6, 105, 26}, text, taLeftJustify, clWindow, Target->GetFont(),
                           bsSingle, true);
    }
    TForm* Form = nullptr;
    TqelEdgePanel* Panel = nullptr;
    TqelEdgePanel* Target = nullptr;
    TButton* OkButton = nullptr;
    TButton* CancelButton = nullptr;
    TEdit* Other = nullptr;
    int OkClicks = 0, CancelClicks = 0;
};

// Queue gets the other edit so the click case can aim at it; Accepted and Text are the expected
// result and text.
struct KeysCase {
    std::string Name;
    std::function<void(TEdit* other)> Queue;
    bool Accepted;
    std::string Text; // the text afterwards
};

// Six scripted endings: only Enter accepts; Escape, Tab, a click elsewhere and running out of
// queued input all cancel and keep "old".
TEST_F(EditInPlaceTest, ScriptedKeysEndTheEdit) {
    const KeysCase cases[] = {
        {"typing then Enter accepts",
         [](TEdit*) {
             Input::Text("new name");
             Input::Key(VK_RETURN);
         },
         true, "new name"},
        {"Enter alone accepts the text as it was", [](TEdit*) { Input::Key(VK_RETURN); }, true, "old"},
        {"Escape cancels",
         [](TEdit*) {
             Input::Text("xyz");
             Input::Key(VK_ESCAPE);
         },
         false, "old"},
        {"Tab cancels",
         [](TEdit*) {
             Input::Text("xyz");
             Input::Key(VK_TAB);
         },
         false, "old"},
        {"clicking another control cancels",
         [](TEdit* other) {
             Input::Text("xyz");
             TPoint p = other->ClientToScreen({5, 5});
             Input::Click(p.X, p.Y);
         },
         false, "old"},
        {"no more input cancels", [](TEdit*) { Input::Text("xyz"); }, false, "old"},
    };
    for (const KeysCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string text = "old";
        // Input is queued before the call because EditInPlace does not return until the edit has
        // ended.
        c.Queue(Other);
        EXPECT_EQ(Edit(text), c.Accepted);
        EXPECT_EQ(text, c.Text);
        // After any ending, accepted or not, the editor is inactive, hidden and taken off its
        // parent.
        TqelInPlaceEdit* ed = InPlaceEditor();
        EXPECT_FALSE(ed->Active());
        EXPECT_FALSE(ed->GetVisible());
        EXPECT_EQ(ed->GetParent(), nullptr);
        // The keys went to the editor alone: no default or cancel button fired, nothing was typed into
        // the other edit.
        EXPECT_EQ(OkClicks, 0);
        EXPECT_EQ(CancelClicks, 0);
        EXPECT_EQ(Other->GetText(), "");
        // Settle drains what one case leaves behind before the next case queues its input.
        Settle();
    }
}

// The editor is parented to the root form, not to the target or its panel, and is placed over the
// target's rectangle mapped into form coordinates.
TEST_F(EditInPlaceTest, EditorLiesOverTheRectangleOnTheRootForm) {
    std::string text = "abc";
    TRect seen;
    TWinControl* parent = nullptr;
    std::string shown;
    bool focused = false;
    TqelInPlaceEdit* ed = InPlaceEditor();
    // OnChange fires when the queued "d" is typed, so it records the editor's state while the edit
    // is open.
    ed->SetOnChange([&](TObject*) {
        seen = ed->BoundsRect();
        parent = ed->GetParent();
        shown = ed->GetText();
        focused = ed->Focused();
    });
    Input::Text("d");
    Input::Key(VK_RETURN);
    EXPECT_TRUE(Edit(text));
    ed->SetOnChange(nullptr);
    EXPECT_EQ(parent, Form);
    // Target's client (5, 6) is the form's (20 + 15 + 5, 30 + 25 + 6).
    EXPECT_EQ(seen, (TRect{40, 61, 140, 81}));
    EXPECT_EQ(shown, "d"); // all was selected, typing replaced it
    EXPECT_TRUE(focused);
    EXPECT_EQ(text, "d");
}

// A second EditInPlace call made while an edit is open returns false, leaves its text alone and
// does not disturb the open edit, which then accepts "ab" normally.
TEST_F(EditInPlaceTest, NestedCallIsRefusedAndLeavesTheOpenEditAlone) {
    TqelInPlaceEdit* ed = InPlaceEditor();
    int nested = 0;
    bool nestedResult = true;
    std::string nestedText = "inner";
    ed->SetOnChange([&](TObject*) {
        // Runs the nested call only on the first change while visible; nested++ yields 0 the first
        // time and counts every later change.
        if (!ed->GetVisible() || nested++) return;
        nestedResult = Edit(nestedText);
        // The open edit goes on.
        EXPECT_TRUE(ed->GetVisible());
        EXPECT_EQ(ed->GetParent(), Form);
        EXPECT_TRUE(ed->Active());
    });
    Input::Text("ab");
    Input::Key(VK_RETURN);
    std::string text = "outer";
    EXPECT_TRUE(Edit(text));
    ed->SetOnChange(nullptr);
    EXPECT_GE(nested, 1);
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(nestedText, "inner");
    EXPECT_EQ(text, "ab");
}

// Terminating the application during the edit ends it unaccepted even though Enter is queued; the
// text is kept and the editor is torn down.
TEST_F(EditInPlaceTest, TerminationEndsTheEditUnaccepted) {
    TqelInPlaceEdit* ed = InPlaceEditor();
    ed->SetOnChange([&](TObject*) { Application->Terminate(); });
    Input::Text("zz");
    Input::Key(VK_RETURN);
    std::string text = "keep";
    EXPECT_FALSE(Edit(text));
    ed->SetOnChange(nullptr);
    EXPECT_EQ(text, "keep");
    EXPECT_FALSE(ed->GetVisible());
    EXPECT_EQ(ed->GetParent(), nullptr);
    EXPECT_FALSE(ed->Active());
}

// A null control, or a control with no parent form, is refused at once: false, text untouched,
// editor not activated.
TEST_F(EditInPlaceTest, RefusedWithoutControlOrForm) {
    std::string text = "x";
    EXPECT_FALSE(
        EditInPlace(nullptr, TRect{0, 0, 10, 10}, text, taLeftJustify, clWindow, nullptr, bsNone, false));
    // Owned by Application but given no parent, so no form can be found for it.
    auto* loose = new TqelEdgePanel(Application); // no parent, so no form
    EXPECT_FALSE(
        EditInPlace(loose, TRect{0, 0, 10, 10}, text, taLeftJustify, clWindow, nullptr, bsNone, false));
    EXPECT_EQ(text, "x");
    EXPECT_FALSE(InPlaceEditor()->Active());
}

// InPlaceEditor returns one instance across calls, and each edit applies its alignment, colour and
// font to it, which OnChange reads while the edit is open.
TEST_F(EditInPlaceTest, TheEditorIsMadeOnceAndAppliesTheLooks) {
    TqelInPlaceEdit* ed = InPlaceEditor();
    EXPECT_EQ(ed, InPlaceEditor());
    auto font = std::make_unique<TFont>();
    font->SetSize(14);
    font->SetColor(clRed);
    int size = 0;
    TColor color = clNone, fontColor = clNone;
    TAlignment alignment = taLeftJustify;
    ed->SetOnChange([&](TObject*) {
        size = ed->GetFont()->GetSize();
        fontColor = ed->GetFont()->GetColor();
        color = ed->GetColor();
        alignment = ed->GetAlignment();
    });
    Input::Text("q");
    // Escape ends the edit, so the call below returns false; the looks were already captured by
    // then.
    Input::Key(VK_ESCAPE);
    std::string text = "t";
    EXPECT_FALSE(
        EditInPlace(Target, TRect{0, 0, 50, 20}, text, taRightJustify, clYellow, font.get(), bsNone, false));
    ed->SetOnChange(nullptr);
    EXPECT_EQ(ed, InPlaceEditor());
    EXPECT_EQ(size, 14);
    EXPECT_EQ(fontColor, clRed);
    EXPECT_EQ(color, clYellow);
    EXPECT_EQ(alignment, taRightJustify);
    EXPECT_EQ(ed->GetBorderStyle(), bsNone);
}

} // namespace
} // namespace qel
