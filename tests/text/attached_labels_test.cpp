// Labelled controls: the label made beside each of the ten controls, following moves, states and
// parents, the locked pair, clicks focusing the control, form files with and without the label, renames
// adopting a label left behind, and freeing either side (or their parent) leaving nothing behind.
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/filer.h"
#include "tests/platform/controls/harness.h"
#include "text/attached_labels.h"
#include "toolbars/toolbar.h"

namespace qel {
namespace {

// Host only forwards to the harness's Make; the name matters because the label's name is derived
// from it.
class AttachedLabelTest : public ControlsTest {
protected:
    // A labelled control named `name` on `parent` at `bounds`.
    template <typename T>
    T* Host(TWinControl* parent, const std::string& name, TRect bounds) {
        return Make<T>(parent, name, bounds);
    }
};

// One row per labelled control class: its class name, a factory taking the owner, and whether the
// control is windowed, which decides whether its label can focus it.
struct HostKind {
    const char* Class;
    std::function<TControl*(TComponent*)> Create;
    bool Windowed;
};

// All ten labelled control classes; only the image is not windowed.
const HostKind kHosts[] = {
    {"TqelLEdit", [](TComponent* o) { return new TqelLEdit(o); }, true},
    {"TqelLMaskEdit", [](TComponent* o) { return new TqelLMaskEdit(o); }, true},
    {"TqelLSpinEdit", [](TComponent* o) { return new TqelLSpinEdit(o); }, true},
    {"TqelLMemo", [](TComponent* o) { return new TqelLMemo(o); }, true},
    {"TqelLListBox", [](TComponent* o) { return new TqelLListBox(o); }, true},
    {"TqelLComboBox", [](TComponent* o) { return new TqelLComboBox(o); }, true},
    {"TqelLImage", [](TComponent* o) { return new TqelLImage(o); }, false},
    {"TqelLPanel", [](TComponent* o) { return new TqelLPanel(o); }, true},
    {"TqelLScrollBox", [](TComponent* o) { return new TqelLScrollBox(o); }, true},
    {"TqelLTreeView", [](TComponent* o) { return new TqelLTreeView(o); }, true},
};

// Reaches the label through the host-link interface; a control without that interface gives null.
TqelSubLabel* LabelOf(TControl* host) {
    auto* link = dynamic_cast<TqelLabelHostLink*>(host);
    return link ? link->GetSubLabel() : nullptr;
}

TEST_F(AttachedLabelTest, EveryHostMakesItsLabelAndTheLabelFollowsIt) {
    TForm* form = NewForm();
    int n = 0;
    for (const HostKind& k : kHosts) {
        SCOPED_TRACE(k.Class);
        // Names Host1, Host2 and so on keep every label name unique on the form.
        const std::string name = "Host" + std::to_string(++n);
        TControl* host = k.Create(form);
        EXPECT_EQ(host->ClassName(), k.Class);
        host->SetName(name);
        host->SetParent(form);
        // With the control at left 150 and top 10+40n, the label sits at 50 (100 to its left) and
        // 2 lower; for n = 1 the control's top of 50 gives the label 52.
        host->SetBounds(150, 10 + 40 * n, 120, 24);
        TqelSubLabel* label = LabelOf(host);
        ASSERT_NE(label, nullptr);
        // The label belongs to the control's owner and parent rather than to the control, and it
        // takes the control's name plus SubLabel.
        EXPECT_EQ(label->Owner(), form);
        EXPECT_EQ(label->GetName(), name + "SubLabel");
        EXPECT_EQ(label->GetParent(), form);
        EXPECT_EQ(label->GetHost(), host);
        EXPECT_EQ(label->GetLeft(), 50);
        EXPECT_EQ(label->GetTop(), 12 + 40 * n);
        // Only a windowed control becomes the label's focus control; the image gets none.
        EXPECT_EQ(label->GetFocusControl(), k.Windowed ? host : nullptr);

        // Moves: the label keeps its distance.
        host->SetBounds(host->GetLeft() + 10, host->GetTop() - 4, 130, 30);
        // Moving by +10,-4 while also resizing moves the label by the same +10,-4, so its offset
        // from the control stays fixed.
        EXPECT_EQ(label->GetLeft(), 60);
        EXPECT_EQ(label->GetTop(), 8 + 40 * n);
        host->SetLeft(host->GetLeft() - 10);
        EXPECT_EQ(label->GetLeft(), 50);

        // States: the control decides, the label's own change does not last.
        host->SetEnabled(false);
        // The control's enabled and visible states pass to the label, and the label's own attempt
        // to change them back does not hold while the control disagrees.
        EXPECT_FALSE(label->GetEnabled());
        label->SetEnabled(true);
        EXPECT_FALSE(label->GetEnabled());
        host->SetEnabled(true);
        EXPECT_TRUE(label->GetEnabled());
        host->SetVisible(false);
        EXPECT_FALSE(label->GetVisible());
        label->SetVisible(true);
        EXPECT_FALSE(label->GetVisible());
        host->SetVisible(true);
        EXPECT_TRUE(label->GetVisible());
    }
}

TEST_F(AttachedLabelTest, MovesByTable) {
    TForm* form = NewForm();
    // TRect(200,100,300,121) gives left 200, top 100, width 100 and height 21; the label starts
    // 100 to the left.
    auto* e = Host<TqelLEdit>(form, "e", TRect(200, 100, 300, 121));
    TqelSubLabel* l = e->GetSubLabel();
    // The table includes a zero move and a move up by 40.
    struct Case {
        int Dx, Dy;
    } cases[] = {{10, 0}, {0, 10}, {-25, 7}, {0, 0}, {3, -40}};
    for (const Case& c : cases) {
        const TPoint before(l->GetLeft(), l->GetTop());
        e->SetBounds(e->GetLeft() + c.Dx, e->GetTop() + c.Dy, e->GetWidth(), e->GetHeight());
        EXPECT_EQ(l->GetLeft(), before.X + c.Dx);
        EXPECT_EQ(l->GetTop(), before.Y + c.Dy);
        EXPECT_EQ(e->GetLeft() - l->GetLeft(), 100);
    }
    // Resizing alone moves nothing.
    e->SetWidth(40);
    EXPECT_EQ(e->GetLeft() - l->GetLeft(), 100);
}

TEST_F(AttachedLabelTest, LockedLabelMovesThePairWithoutRecursion) {
    TForm* form = NewForm();
    auto* e = Host<TqelLEdit>(form, "e", TRect(200, 100, 300, 121));
    TqelSubLabel* l = e->GetSubLabel();
    // Unlocked: the label moves alone.
    l->SetBounds(l->GetLeft() + 5, l->GetTop() + 5, l->GetWidth(), l->GetHeight());
    // Unlocked, moving the label by 5,5 leaves the control at 200,100 and takes the label from
    // 100,102 to 105,107.
    EXPECT_EQ(e->GetLeft(), 200);
    EXPECT_EQ(e->GetTop(), 100);
    EXPECT_EQ(l->GetLeft(), 105);
    EXPECT_EQ(l->GetTop(), 107);
    // Locked: both move by the same distance, once.
    l->SetLocked(true);
    l->SetBounds(l->GetLeft() + 10, l->GetTop() - 3, l->GetWidth(), l->GetHeight());
    EXPECT_EQ(e->GetLeft(), 210);
    EXPECT_EQ(e->GetTop(), 97);
    EXPECT_EQ(l->GetLeft(), 115);
    EXPECT_EQ(l->GetTop(), 104);
    // The control's own move still carries the locked label once.
    e->SetLeft(220);
    EXPECT_EQ(l->GetLeft(), 125);
    // A caption change resizes a right-aligned label without dragging the control.
    l->SetAlignment(taRightJustify);
    l->SetCaption("A much longer caption:");
    EXPECT_EQ(e->GetLeft(), 220);
}

TEST_F(AttachedLabelTest, DisabledControlGreysItsLabel) {
    TForm* form = NewForm();
    form->SetColor(clWhite);
    auto* e = Host<TqelLEdit>(form, "e", TRect(150, 20, 250, 41));
    TqelSubLabel* l = e->GetSubLabel();
    l->SetColor(clWhite);
    l->GetFont()->SetColor(clBlack);
    l->GetFont()->SetSize(14);
    l->SetCaption("WWWW");
    form->Show();
    ProcessMessages();
    // The button-shadow colour as a pixel value; a greyed label is expected to use it.
    const uint32_t black = 0x000000, shadow = ColorRefToPixel(ColorRef(clBtnShadow));
    const TRect all(0, 0, l->GetWidth(), l->GetHeight());
    EXPECT_TRUE(AnyPixelInRect(l, all, black));
    // The label is re-enabled by hand after the control is disabled, yet it still draws greyed
    // because the control's state wins.
    e->SetEnabled(false);
    l->SetEnabled(true);
    ProcessMessages();
    EXPECT_FALSE(AnyPixelInRect(l, all, black)) << "drawn greyed";
    EXPECT_TRUE(AnyPixelInRect(l, all, shadow));
}

TEST_F(AttachedLabelTest, ParentsFollowTheControlAndForeignOnesAreRefused) {
    TForm* form = NewForm();
    auto* panel = Make<TPanel>(form, "panel", TRect(0, 0, 300, 200));
    auto* other = Make<TPanel>(form, "other", TRect(300, 0, 500, 200));
    auto* e = Host<TqelLEdit>(form, "e", TRect(150, 220, 250, 241));
    TqelSubLabel* l = e->GetSubLabel();
    // A parent other than the control's is refused, and the label stays on the form with its
    // control.
    l->SetParent(other);
    EXPECT_EQ(l->GetParent(), form) << "a parent other than the control's is refused";
    // Moving the control to another parent carries the label with it.
    e->SetParent(panel);
    EXPECT_EQ(l->GetParent(), panel);
    // A null parent is refused too.
    l->SetParent(nullptr);
    EXPECT_EQ(l->GetParent(), panel);
}

TEST_F(AttachedLabelTest, ClickFocusesTheControlThenFires) {
    TForm* form = NewForm();
    auto* other = Make<TEdit>(form, "other", TRect(150, 60, 250, 81));
    auto* e = Host<TqelLEdit>(form, "e", TRect(150, 20, 250, 41));
    TqelSubLabel* l = e->GetSubLabel();
    l->SetCaption("Name:");
    // Records whether the control already had focus when the click handler ran, which shows that
    // focusing comes before the event.
    struct Sink : TObject {
        TqelLEdit* Edit = nullptr;
        bool FocusedFirst = false;
        int Clicks = 0;
        void Click(TObject*) {
            ++Clicks;
            FocusedFirst = Edit->Focused();
        }
    } sink;
    sink.Edit = e;
    l->SetOnClick(TNotifyEvent(&sink, &Sink::Click));
    form->Show();
    // Focus starts on another edit so that focusing the labelled control can be observed.
    other->SetFocus();
    ProcessMessages();
    ASSERT_TRUE(other->Focused());
    // Clicks at 3,3 inside the label.
    ClickControl(l, 3, 3);
    ProcessMessages();
    EXPECT_EQ(sink.Clicks, 1);
    EXPECT_TRUE(sink.FocusedFirst);
    EXPECT_TRUE(e->Focused());
    // The caption's accelerator focuses the control too.
    l->SetCaption("&Name:");
    other->SetFocus();
    ProcessMessages();
    AltKey('n');
    ProcessMessages();
    EXPECT_TRUE(e->Focused());
}

TEST_F(AttachedLabelTest, FormFileRelinksTheLabelByName) {
    TForm* form = NewForm();
    form->SetName("LabelForm");
    auto* e = Host<TqelLEdit>(form, "Address", TRect(150, 20, 250, 41));
    e->GetSubLabel()->SetCaption("Address:");
    e->GetSubLabel()->SetLocked(true);
    auto* m = Host<TqelLMemo>(form, "Body", TRect(150, 60, 350, 141));
    m->GetSubLabel()->SetCaption("Body:");
    // Writes the form as form-file text, in which the label is stored as an object of its own.
    const std::string text = WriteComponent(form);
    EXPECT_NE(text.find("object AddressSubLabel: TqelSubLabel"), std::string::npos) << text;
    EXPECT_NE(text.find("Locked = True"), std::string::npos) << text;
    // The memo's label is unlocked, so finding "Locked = False" shows the property is written even
    // when false.
    EXPECT_NE(text.find("Locked = False"), std::string::npos) << "always written\n" << text;
    // No LabelDeleted entry is written while both labels exist.
    EXPECT_EQ(text.find("LabelDeleted"), std::string::npos) << text;

    TForm* copy = NewForm();
    const int before = copy->ComponentCount();
    ReadComponentText(text, copy);
    // Reading makes exactly the four stored components, two controls and their two labels, so the
    // controls make no extra labels of their own.
    EXPECT_EQ(copy->ComponentCount() - before, 4) << "no label made twice";
    auto* e2 = dynamic_cast<TqelLEdit*>(copy->FindComponent("Address"));
    auto* m2 = dynamic_cast<TqelLMemo*>(copy->FindComponent("Body"));
    ASSERT_TRUE(e2 && m2);
    ASSERT_NE(e2->GetSubLabel(), nullptr);
    // The control relinks to the label read by name rather than making a fresh one.
    EXPECT_EQ(e2->GetSubLabel(), copy->FindComponent("AddressSubLabel"));
    EXPECT_EQ(e2->GetSubLabel()->GetCaption(), "Address:");
    EXPECT_TRUE(e2->GetSubLabel()->GetLocked());
    EXPECT_EQ(e2->GetSubLabel()->GetHost(), e2);
    EXPECT_EQ(e2->GetSubLabel()->GetFocusControl(), e2);
    EXPECT_EQ(m2->GetSubLabel()->GetCaption(), "Body:");
    EXPECT_EQ(m2->GetSubLabel()->GetLeft(), 50);
    // Writing the copy gives identical text, so a read and write round trip loses nothing.
    EXPECT_EQ(WriteComponent(copy), text);
    // The relinked pair behaves as a pair.
    e2->SetLeft(e2->GetLeft() + 10);
    EXPECT_EQ(e2->GetSubLabel()->GetLeft(), 60);
}

TEST_F(AttachedLabelTest, FormSavedWithoutItsLabelLoadsWithoutOne) {
    TForm* form = NewForm();
    form->SetName("LabelForm");
    auto* e = Host<TqelLEdit>(form, "e", TRect(150, 20, 250, 41));
    // Deleting the label leaves the control holding null.
    delete e->GetSubLabel();
    EXPECT_EQ(e->GetSubLabel(), nullptr);
    // The control lives on without it.
    e->SetLeft(170);
    e->SetEnabled(false);
    const std::string text = WriteComponent(form);
    // A control whose label was deleted writes LabelDeleted = True, and loading that text makes no
    // new label.
    EXPECT_NE(text.find("LabelDeleted = True"), std::string::npos) << text;
    TForm* copy = NewForm();
    ReadComponentText(text, copy);
    auto* e2 = dynamic_cast<TqelLEdit*>(copy->FindComponent("e"));
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(e2->GetSubLabel(), nullptr);
    // No label of any kind exists on the loaded form.
    for (int i = 0; i < copy->ComponentCount(); ++i)
        EXPECT_EQ(dynamic_cast<TqelSubLabel*>(copy->Components(i)), nullptr);
    EXPECT_EQ(WriteComponent(copy), text);
}

TEST_F(AttachedLabelTest, FormWithoutTheLabelComponentGetsANewLabel) {
    TForm* copy = NewForm();
    // Form text with the control but with neither a label object nor a LabelDeleted entry.
    ReadComponentText(
        "object LabelForm: TForm\n"
        "  object e: TqelLEdit\n    Left = 150\n    Top = 20\n    Width = 100\n    Height = 21\n"
        "    TabOrder = 0\n  end\nend\n",
        copy);
    auto* e = dynamic_cast<TqelLEdit*>(copy->FindComponent("e"));
    ASSERT_NE(e, nullptr);
    // Missing from the file, the label is made afresh, named after the control and placed at the
    // usual offset: 150-100 = 50 and 20+2 = 22.
    ASSERT_NE(e->GetSubLabel(), nullptr);
    EXPECT_EQ(e->GetSubLabel()->GetName(), "eSubLabel");
    EXPECT_EQ(e->GetSubLabel()->GetLeft(), 50);
    EXPECT_EQ(e->GetSubLabel()->GetTop(), 22);
}

TEST_F(AttachedLabelTest, RenameAdoptsALabelLeftBehind) {
    TForm* form = NewForm();
    // A loose label already carrying the name that the control will derive once it is named e2.
    auto* orphan = new TqelSubLabel(form);
    orphan->SetName("e2SubLabel");
    orphan->SetParent(form);
    orphan->SetCaption("Left behind");
    auto* e = new TqelLEdit(form);
    e->SetParent(form);
    TqelSubLabel* own = e->GetSubLabel();
    ASSERT_NE(own, nullptr);
    // While the control has no name, its label stays unnamed too.
    EXPECT_EQ(own->GetName(), "") << "unnamed while the control is";
    const int count = form->ComponentCount();
    // Naming the control e2 adopts the loose e2SubLabel and frees the label the control had, so
    // the component count drops by one.
    e->SetName("e2");
    EXPECT_EQ(e->GetSubLabel(), orphan);
    EXPECT_EQ(orphan->GetHost(), e);
    EXPECT_EQ(orphan->GetFocusControl(), e);
    EXPECT_EQ(form->ComponentCount(), count - 1) << "the own label is freed";
    // A rename to a free name renames the label.
    e->SetName("e3");
    // No label held e3SubLabel, so the adopted label was renamed along with the control.
    EXPECT_EQ(orphan->GetName(), "e3SubLabel");
    // A name whose label belongs to another control is not taken over.
    auto* f = Host<TqelLEdit>(form, "f", TRect(150, 60, 250, 81));
    f->GetSubLabel()->SetName("xSubLabel");
    // xSubLabel belongs to f, so renaming e to x leaves both pairs and both label names as they
    // were.
    e->SetName("x");
    EXPECT_EQ(e->GetSubLabel(), orphan);
    EXPECT_EQ(orphan->GetName(), "e3SubLabel");
    EXPECT_EQ(f->GetSubLabel()->GetHost(), f);
    EXPECT_EQ(f->GetSubLabel()->GetName(), "xSubLabel");
}

TEST_F(AttachedLabelTest, UnnamedControlsDoNotClashAndLabelsTakeTheirNamesLater) {
    TForm* form = NewForm();
    // Both controls are unnamed, so both labels are unnamed; those empty names must not clash on
    // the form.
    auto* a = new TqelLEdit(form);
    auto* b = new TqelLComboBox(form);
    ASSERT_TRUE(a->GetSubLabel() && b->GetSubLabel());
    EXPECT_EQ(a->GetSubLabel()->GetName(), "");
    EXPECT_EQ(b->GetSubLabel()->GetName(), "");
    a->SetName("a");
    b->SetName("b");
    EXPECT_EQ(a->GetSubLabel()->GetName(), "aSubLabel");
    EXPECT_EQ(b->GetSubLabel()->GetName(), "bSubLabel");
}

TEST_F(AttachedLabelTest, DesignTimeRenameOfTheLabelIsRefused) {
    TForm* form = NewForm();
    auto* e = Host<TqelLEdit>(form, "e", TRect(150, 20, 250, 41));
    TqelSubLabel* l = e->GetSubLabel();
    // In designing mode, renaming the label throws EComponentError and keeps the old name.
    l->SetDesigning(true, false);
    EXPECT_THROW(l->SetName("Other"), EComponentError);
    EXPECT_EQ(l->GetName(), "eSubLabel");
    // Setting the same name again is allowed.
    l->SetName("eSubLabel");
    // At run time a label may be renamed.
    l->SetDesigning(false, false);
    l->SetName("Other");
    EXPECT_EQ(l->GetName(), "Other");
}

TEST_F(AttachedLabelTest, AttachingToAPlainControlIsRefused) {
    TForm* form = NewForm();
    auto* plain = Make<TEdit>(form, "plain", TRect(0, 0, 10, 10));
    // A label attaches only to a labelled control; a plain TEdit throws EInvalidOperation and
    // leaves the label unattached.
    auto* l = new TqelSubLabel(form);
    EXPECT_THROW(l->AttachTo(plain), EInvalidOperation);
    EXPECT_EQ(l->GetHost(), nullptr);
}

TEST_F(AttachedLabelTest, FreeingEitherSideLeavesNothingDangling) {
    TForm* form = NewForm();
    // The control goes: its label goes with it.
    auto* e = Host<TqelLEdit>(form, "e", TRect(150, 20, 250, 41));
    // Deleting the control frees its label too.
    delete e;
    EXPECT_EQ(form->FindComponent("eSubLabel"), nullptr);

    // The label goes: the control forgets it and lives on.
    auto* f = Host<TqelLMemo>(form, "f", TRect(150, 60, 250, 141));
    // With the label deleted first, the control then moves, hides, renames and is deleted without
    // a label to update.
    delete f->GetSubLabel();
    EXPECT_EQ(f->GetSubLabel(), nullptr);
    f->SetLeft(160);
    f->SetVisible(false);
    f->SetName("f2");
    delete f;

    // Their parent goes: both go, in whichever order the parent frees them.
    auto* panel = Make<TPanel>(form, "panel", TRect(0, 0, 300, 200));
    auto* g = Host<TqelLListBox>(panel, "g", TRect(150, 20, 250, 100));
    // h is owned by the form but parented on the panel, so its label is on the panel too.
    auto* h = new TqelLImage(form);
    h->SetName("h");
    h->SetParent(panel);
    ASSERT_EQ(g->GetSubLabel()->GetParent(), panel);
    // After the panel is freed, none of the four names remains on the form.
    delete panel;
    for (const char* name : {"g", "gSubLabel", "h", "hSubLabel"})
        EXPECT_EQ(form->FindComponent(name), nullptr) << name;

    // A detached label is a plain label; its former control no longer holds it.
    auto* k = Host<TqelLEdit>(form, "k", TRect(150, 20, 250, 41));
    TqelSubLabel* kl = k->GetSubLabel();
    kl->SetCaption("&Key:");
    // Detaching with null leaves a plain label with no host and no focus control, and the control
    // no longer refers to it.
    kl->AttachTo(nullptr);
    EXPECT_EQ(k->GetSubLabel(), nullptr);
    EXPECT_EQ(kl->GetHost(), nullptr);
    EXPECT_EQ(kl->GetFocusControl(), nullptr);
    delete k;
    // Deleting the former control then leaves the detached label on the form.
    EXPECT_EQ(form->FindComponent("kSubLabel"), kl);
    kl->SetLeft(3);
    form->Show();
    // The label's accelerator now has no control to focus, and pressing it must not reach the
    // deleted one.
    AltKey('k');
    ProcessMessages();

    // Pairs still on the form go with it (the harness frees the form).
    Host<TqelLScrollBox>(form, "s", TRect(150, 200, 250, 300));
    Host<TqelLPanel>(form, "p", TRect(150, 300, 250, 400));
}

TEST_F(AttachedLabelTest, ToolbarPlacesALockedLabelWithoutPushingItsControl) {
    TForm* form = NewForm();
    // Inside a toolbar, the control's position is the toolbar's to set.
    auto* bar = new TqelToolbar(form);
    bar->SetParent(form);
    auto* e = new TqelLEdit(form);
    e->SetName("e");
    e->SetParent(bar);
    TqelSubLabel* l = e->GetSubLabel();
    l->SetLocked(true);
    form->Show();
    ProcessMessages();
    const TPoint host(e->GetLeft(), e->GetTop());
    // Dragging the locked label 30 to the right does not push the control, which keeps its toolbar
    // place while the label stays in the bar.
    l->SetBounds(l->GetLeft() + 30, l->GetTop(), l->GetWidth(), l->GetHeight());
    ProcessMessages();
    EXPECT_EQ(TPoint(e->GetLeft(), e->GetTop()), host) << "the control keeps the toolbar's place";
    EXPECT_EQ(l->GetParent(), bar);
}

} // namespace
} // namespace qel
