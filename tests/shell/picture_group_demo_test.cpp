// The "Picture Group" page driven by mouse input on the headless desktop: the radio buttons set the
// first group's caption and picture alignment (read back from the screen), "Line Raised" turns its
// caption line, and "Load Picture..." puts a picture file chosen in the picture dialog into it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/controls/forms.h"
#include "platform/core/filer.h"
#include "shell/demo453.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// A colour as the screen stores it (0x00RRGGBB).
uint32_t Rgb(TColor c) {
    const uint32_t v = static_cast<uint32_t>(ColorToRGB(c));
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

class PictureGroupDemoTest : public ControlsTest {
protected:
    void SetUp() override {
        // The open dialog makes the chosen file's folder the current one: it is put back at the end.
        Cwd = fs::current_path();
        Dir = fs::temp_directory_path() / ("qel_picture_group_demo_" + std::to_string(::getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        Page = CreateComponent<TfrmDemo453>(nullptr);
        Track(Page);
        Page->SetBounds(0, 0, 600, 446);
        Page->Show();
        ProcessMessages();
        ASSERT_TRUE(Page->qelPictureGroup1 && Page->qelPictureGroup2 && Page->qelPictureGroup3);
        ASSERT_TRUE(Page->btnLoadPicture && Page->chkLineRaised && Page->dlgOpenPicture);
        ASSERT_TRUE(Page->rbAlignLeft && Page->rbAlignRight && Page->rbAlignCenter);
        ASSERT_TRUE(Page->rbPictureLeft && Page->rbPictureRight && Page->rbPictureCenter);
    }
    void TearDown() override {
        Application->SetOnModalBegin(nullptr);
        std::error_code ec;
        fs::current_path(Cwd, ec);
        fs::remove_all(Dir, ec);
    }
    void Click(TControl* c) {
        ClickControl(c, 6, c->GetHeight() / 2);
        ProcessMessages();
        // The next click is one of its own, not the second half of a double click.
        AdvanceClock(GetDoubleClickTime() + 1);
    }
    // Chooses `file` in the picture dialog that "Load Picture..." opens; returns the dialog's filter.
    std::string LoadPicture(const std::string& file) {
        std::string filter;
        Application->SetOnModalBegin(TNotifyEvent([&](TObject*) {
            Application->SetOnModalBegin(nullptr);
            TOpenPictureDialog* dlg = Page->dlgOpenPicture;
            filter = dlg->GetFilter();
            dlg->NameEdit()->SetText(file);
            dlg->OkButton()->Click();
        }));
        Click(Page->btnLoadPicture);
        return filter;
    }
    fs::path Cwd, Dir;
    TfrmDemo453* Page = nullptr;
};

TEST_F(PictureGroupDemoTest, TheThreeGroupsShowTheirCaptionsAndPictures) {
    TqelPictureGroup* groups[] = {Page->qelPictureGroup1, Page->qelPictureGroup2, Page->qelPictureGroup3};
    const char* captions[] = {"Picture Group", "Alignment", "Align Picture"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(captions[i]);
        TqelPictureGroup* g = groups[i];
        EXPECT_EQ(g->GetCaption(), captions[i]);
        ASSERT_EQ(g->GetPicture()->GetWidth(), 32);
        ASSERT_EQ(g->GetPicture()->GetHeight(), 32);
        // The picture stands under the caption line, its fuchsia left out.
        TBitmap drawn;
        DrawPictureGroupPicture(i, &drawn);
        const TPoint at = g->PicturePosition();
        int same = 0, background = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const TColor c = drawn.GetCanvas()->GetPixel(x, y);
                const uint32_t shown = PixelAt(g, at.X + x, at.Y + y);
                if (c == clFuchsia)
                    background += shown == Rgb(g->GetColor());
                else
                    same += shown == Rgb(c);
            }
        EXPECT_GT(same, 300);
        EXPECT_GT(background, 50);
        // Every control of the page lies inside its group, and every group inside the page's area.
        for (int k = 0; k < g->ControlCount(); ++k) {
            const TRect b = g->Controls(k)->BoundsRect();
            EXPECT_TRUE(b.Left >= 0 && b.Top >= 0 && b.Right <= g->GetWidth() && b.Bottom <= g->GetHeight())
                << g->Controls(k)->GetName();
        }
    }
    EXPECT_EQ(
        Page->dlgOpenPicture->GetFilter(),
        "All (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|"
        "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");
}

TEST_F(PictureGroupDemoTest, RadioButtonsSetTheFirstGroupsAlignmentAndPictureAlignment) {
    TqelPictureGroup* g = Page->qelPictureGroup1;
    const uint32_t shadow = Rgb(clBtnShadow);
    struct Row {
        TRadioButton* Button;
        bool Picture; // AlignPicture (else Alignment)
        TAlignment Value;
        // Alignment: whether the caption line shows at the left and at the right end (the caption
        // covers the end it is aligned to). ChildTop: the top margin of the children.
        bool LineLeft, LineRight;
        int ChildTop;
    };
    const Row rows[] = {
        {Page->rbAlignRight, false, taRightJustify, true, false, 35},
        {Page->rbAlignCenter, false, taCenter, true, true, 35},
        {Page->rbAlignLeft, false, taLeftJustify, false, true, 35},
        {Page->rbPictureRight, true, taRightJustify, false, true, 35},
        {Page->rbPictureCenter, true, taCenter, false, true, 80},
        {Page->rbPictureLeft, true, taLeftJustify, false, true, 35},
    };
    TBitmap drawn;
    DrawPictureGroupPicture(0, &drawn);
    // A pixel of the sky in the landscape picture.
    const uint32_t sky = Rgb(drawn.GetCanvas()->GetPixel(5, 6));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Button->GetName());
        const TPoint before = g->PicturePosition();
        Click(r.Button);
        EXPECT_TRUE(r.Button->GetChecked());
        EXPECT_EQ(r.Button->GetTag(), static_cast<int>(r.Value));
        EXPECT_EQ(r.Picture ? g->GetAlignPicture() : g->GetAlignment(), r.Value);
        const int y = g->CaptionLineY();
        const int left = 10 + 2, right = g->GetWidth() - 10 - 3;
        EXPECT_EQ(PixelAt(g, left, y) == shadow, r.LineLeft);
        EXPECT_EQ(PixelAt(g, right, y) == shadow, r.LineRight);
        // The group's controls stand on a panel that fills the area inside its margins.
        EXPECT_EQ(Page->btnLoadPicture->GetParent()->GetTop(), r.ChildTop);
        const TPoint at = g->PicturePosition();
        EXPECT_EQ(PixelAt(g, at.X + 5, at.Y + 6), sky);
        if (at.X != before.X) {
            EXPECT_NE(PixelAt(g, before.X + 5, before.Y + 6), sky);
        }
    }
    // The other groups keep their own settings.
    EXPECT_EQ(Page->qelPictureGroup2->GetAlignment(), taLeftJustify);
    EXPECT_EQ(Page->qelPictureGroup3->GetAlignPicture(), taLeftJustify);
}

TEST_F(PictureGroupDemoTest, LineRaisedTurnsTheCaptionLine) {
    TqelPictureGroup* g = Page->qelPictureGroup1;
    const int y = g->CaptionLineY(), x = g->GetWidth() - 20;
    for (bool raised : {true, false}) {
        SCOPED_TRACE(raised);
        Click(Page->chkLineRaised);
        EXPECT_EQ(Page->chkLineRaised->GetChecked(), raised);
        EXPECT_EQ(g->GetLineRaised(), raised);
        EXPECT_EQ(PixelAt(g, x, y), Rgb(raised ? clBtnHighlight : clBtnShadow));
        EXPECT_EQ(PixelAt(g, x, y + 1), Rgb(raised ? clBtnShadow : clBtnHighlight));
    }
}

TEST_F(PictureGroupDemoTest, LoadPictureShowsTheChosenFileAndKeepsThePictureOnABadOne) {
    TqelPictureGroup* g = Page->qelPictureGroup1;
    // A 48 x 40 bitmap, blue with a yellow corner above a white bottom line (the group shows its
    // pictures transparent, keyed by the bottom-left pixel).
    TBitmap file;
    file.SetPixelFormat(pf24bit);
    file.SetSize(48, 40);
    file.GetCanvas()->GetBrush()->SetColor(clBlue);
    file.GetCanvas()->FillRect(TRect(0, 0, 48, 40));
    file.GetCanvas()->GetBrush()->SetColor(clYellow);
    file.GetCanvas()->FillRect(TRect(0, 0, 10, 10));
    file.GetCanvas()->GetBrush()->SetColor(clWhite);
    file.GetCanvas()->FillRect(TRect(0, 38, 48, 40));
    const std::string good = (Dir / "picture.bmp").string();
    file.SaveToFile(good);
    EXPECT_EQ(LoadPicture(good), Page->dlgOpenPicture->GetFilter());
    ASSERT_EQ(g->GetPicture()->GetWidth(), 48);
    ASSERT_EQ(g->GetPicture()->GetHeight(), 40);
    const TPoint at = g->PicturePosition();
    EXPECT_EQ(PixelAt(g, at.X + 30, at.Y + 30), Rgb(clBlue));
    EXPECT_EQ(PixelAt(g, at.X + 4, at.Y + 4), Rgb(clYellow));
    EXPECT_EQ(PixelAt(g, at.X + 30, at.Y + 39), Rgb(g->GetColor()));
    // Bytes that are no picture, under a picture's name: the group keeps its picture and the reason is
    // shown.
    const std::string bad = (Dir / "broken.bmp").string();
    std::ofstream(bad, std::ios::binary) << "BM this is not a bitmap";
    std::vector<std::string> shown;
    Application->SetOnException([&](TObject*, const std::exception& e) { shown.push_back(e.what()); });
    LoadPicture(bad);
    Application->SetOnException(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].empty());
    EXPECT_EQ(g->GetPicture()->GetWidth(), 48);
    EXPECT_EQ(PixelAt(g, at.X + 30, at.Y + 30), Rgb(clBlue));
}

} // namespace
} // namespace qel
