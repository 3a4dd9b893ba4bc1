// The "Shape Button" and "More Win32 Controls..." pages: their forms stream, draw and edit their
// components as the pages promise, driven by scripted input on the headless desktop.
#include <gtest/gtest.h>

#include "platform/core/filer.h"
#include "shell/demo413.h"
#include "shell/demo454.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

class ButtonDemosTest : public ControlsTest {
protected:
    template <typename F>
    F* Open() {
        auto* f = CreateComponent<F>(nullptr);
        Track(f);
        f->SetBounds(0, 0, 600, 420);
        f->Show();
        ProcessMessages();
        return f;
    }
};

TEST_F(ButtonDemosTest, ShapeButtonPage) {
    auto* f = Open<TfrmDemo413>();
    ASSERT_TRUE(f->qelShapeButton1 && f->chkPopup && f->chkEnabled && f->ilShape);
    TqelShapeButton* b = f->qelShapeButton1;
    EXPECT_TRUE(f->GetDoubleBuffered());
    EXPECT_EQ(f->ilShape->Count(), 5);
    EXPECT_EQ(b->GetImageList(), f->ilShape);
    // The round mask: the centre reacts, the corners do not.
    const int w = b->GetWidth(), h = b->GetHeight();
    EXPECT_TRUE(b->Inside(w / 2, h / 2));
    EXPECT_FALSE(b->Inside(2, 2));
    EXPECT_FALSE(b->Inside(w - 3, h - 3));
    int clicks = 0;
    b->SetOnClick([&](TObject*) { ++clicks; });
    const uint32_t flat = PixelAt(b, w / 2, h / 4);
    MouseMoveTo(b, w / 2, h / 4);
    EXPECT_TRUE(b->PointerOver());
    EXPECT_NE(PixelAt(b, w / 2, h / 4), flat); // the raised face
    SaveSnapshot(SnapshotPath("demo413_raised.png"));
    MouseDown(b, w / 2, h / 4);
    EXPECT_EQ(b->FaceIndex(), 2);
    SaveSnapshot(SnapshotPath("demo413_pressed.png"));
    MouseUp(b, w / 2, h / 4);
    clicks = 0;
    ClickControl(b, w / 2, h / 4);
    ClickControl(b, 2, 2);
    EXPECT_EQ(clicks, 1);
    // The check boxes switch Popup and Enabled.
    ClickControl(f->chkPopup, 8, 8);
    EXPECT_FALSE(b->GetPopup());
    ClickControl(f->chkEnabled, 8, 8);
    EXPECT_FALSE(b->GetEnabled());
    EXPECT_EQ(b->FaceIndex(), 3);
    SaveSnapshot(SnapshotPath("demo413_disabled.png"));
    ClickControl(b, w / 2, h / 2);
    EXPECT_EQ(clicks, 1);
    ClickControl(f->chkEnabled, 8, 8);
    ClickControl(f->chkPopup, 8, 8);
    EXPECT_TRUE(b->GetEnabled());
    EXPECT_TRUE(b->GetPopup());
    SaveSnapshot(SnapshotPath("demo413.png"));
}

TEST_F(ButtonDemosTest, AlignedButtonsPage) {
    auto* f = Open<TfrmDemo454>();
    ASSERT_TRUE(f->qelCheckBox1 && f->qelRadioButton1 && f->qelButton1 && f->qelPushButton1 &&
                f->qelPushButton2 && f->rgControl && f->rgAlignment && f->rgAlignHorz && f->rgAlignVert &&
                f->edCaption && f->chkWordWrap);
    // Creation chose the check box and loaded its values.
    EXPECT_EQ(f->rgControl->GetItemIndex(), 0);
    EXPECT_EQ(f->rgAlignment->GetItemIndex(), 1); // the check mark on the left: right-justified text
    EXPECT_EQ(f->rgAlignHorz->GetItemIndex(), 0);
    EXPECT_EQ(f->rgAlignVert->GetItemIndex(), 0);
    EXPECT_EQ(f->edCaption->GetText(), f->qelCheckBox1->GetCaption());
    EXPECT_TRUE(f->chkWordWrap->GetChecked());
    EXPECT_TRUE(f->chkWordWrap->GetEnabled());
    // Each editor writes to the chosen control.
    f->rgAlignVert->SetItemIndex(1);
    EXPECT_EQ(f->qelCheckBox1->GetAlignVert(), vaBottom);
    f->rgAlignHorz->SetItemIndex(2);
    EXPECT_EQ(f->qelCheckBox1->GetAlignHorz(), taCenter);
    f->rgAlignment->SetItemIndex(0);
    EXPECT_EQ(f->qelCheckBox1->GetAlignment(), taLeftJustify);
    f->edCaption->SetText("Changed");
    EXPECT_EQ(f->qelCheckBox1->GetCaption(), "Changed");
    f->chkWordWrap->SetChecked(false);
    EXPECT_FALSE(f->qelCheckBox1->GetWordWrap());
    // The button has no check mark: alignment is off; loading writes nothing back.
    f->qelButton1->SetAlignVert(vaTop);
    f->rgControl->SetItemIndex(2);
    EXPECT_FALSE(f->rgAlignment->GetEnabled());
    EXPECT_EQ(f->rgAlignVert->GetItemIndex(), 0);
    EXPECT_EQ(f->edCaption->GetText(), f->qelButton1->GetCaption());
    EXPECT_EQ(f->qelCheckBox1->GetCaption(), "Changed");
    EXPECT_EQ(f->qelCheckBox1->GetAlignVert(), vaBottom);
    // The push buttons: both take the alignments, word wrap is off, the caption goes to the first.
    f->qelPushButton2->SetAlignHorz(taLeftJustify);
    f->rgControl->SetItemIndex(3);
    EXPECT_FALSE(f->chkWordWrap->GetEnabled());
    EXPECT_TRUE(f->rgAlignment->GetEnabled());
    EXPECT_EQ(f->qelPushButton2->GetAlignHorz(), taLeftJustify); // loading changed nothing
    f->rgAlignHorz->SetItemIndex(1);
    f->rgAlignVert->SetItemIndex(0);
    for (TqelPushButton* p : {f->qelPushButton1, f->qelPushButton2}) {
        EXPECT_EQ(p->GetAlignHorz(), taRightJustify);
        EXPECT_EQ(p->GetAlignVert(), vaTop);
    }
    f->edCaption->SetText("First");
    EXPECT_EQ(f->qelPushButton1->GetCaption(), "First");
    EXPECT_NE(f->qelPushButton2->GetCaption(), "First");
    // The two push buttons are a group of their own: choosing one leaves the radio button alone.
    ClickControl(f->qelRadioButton1, 6, 20);
    ClickControl(f->qelPushButton2, 20, 10);
    EXPECT_TRUE(f->qelPushButton2->GetChecked());
    EXPECT_FALSE(f->qelPushButton1->GetChecked());
    EXPECT_TRUE(f->qelRadioButton1->GetChecked());
    ProcessMessages();
    SaveSnapshot(SnapshotPath("demo454.png"));
    // A panel read without a caption shows none (not its name) between the push buttons.
    EXPECT_EQ(dynamic_cast<TControl*>(f->FindComponent("pnlPushButtons"))->GetCaption(), "");
}

} // namespace
} // namespace qel
