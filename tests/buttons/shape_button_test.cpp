// Shape buttons: the mask decides where the mouse reacts; faces, offsets, the press and hover state
// machine, sounds, assignment and scaling, driven through the headless desktop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "buttons/shape_button.h"
#include "tests/buttons/recording_wave_list.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

constexpr int S = 40; // image size
// Face colours (TColor, 0x00BBGGRR) of the images 0..3.
constexpr TColor kFlat = TColor(0x00C08040), kUp = TColor(0x0000C000), kDown = TColor(0x000000C0),
                 kDisabled = TColor(0x0000FFFF);

// Images: 0 flat, 1 up, 2 down, 3 disabled (solid squares), 4 a black circle on white (the mask).
void FillFaces(TImageList* list) {
    list->SetSize(S, S);
    for (TColor c : {kFlat, kUp, kDown, kDisabled}) {
        TBitmap b(S, S);
        b.GetCanvas()->GetBrush()->SetColor(c);
        b.GetCanvas()->FillRect(TRect(0, 0, S, S));
        list->Add(&b, nullptr);
    }
    TBitmap m(S, S);
    m.GetCanvas()->GetBrush()->SetColor(clWhite);
    m.GetCanvas()->FillRect(TRect(0, 0, S, S));
    m.GetCanvas()->GetBrush()->SetColor(clBlack);
    m.GetCanvas()->GetPen()->SetColor(clBlack);
    m.GetCanvas()->Ellipse(0, 0, S, S);
    list->Add(&m, nullptr);
}

uint32_t Rgb(TColor c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

class ShapeButtonTest : public ControlsTest {
protected:
    void SetUp() override {
        Form = NewForm();
        Form->SetBounds(100, 100, 400, 300);
        Form->SetColor(clWhite);
        Images = new TImageList(Form);
        Images->SetName("Faces");
        FillFaces(Images);
        Sounds = new TRecordingWaveList(Form);
        Beneath = Make<TSpeedButton>(Form, "Beneath", TRect(50, 50, 50 + S, 50 + S));
        Beneath->SetOnClick([this](TObject*) { Log.push_back("beneath"); });
        Btn = Make<TqelShapeButton>(Form, "Shape", TRect(50, 50, 50 + S, 50 + S));
        Btn->SetImageList(Images);
        Btn->SetIndexFlat(0);
        Btn->SetIndexUp(1);
        Btn->SetIndexDown(2);
        Btn->SetIndexDisabled(3);
        Btn->SetIndexMouseMask(4);
        Btn->SetSoundList(Sounds);
        Btn->SetSoundOver(5);
        Btn->SetSoundDown(6);
        Btn->SetOnClick([this](TObject*) { Log.push_back("click"); });
        Btn->SetOnMouseEnter([this](TObject*) { Log.push_back("enter"); });
        Btn->SetOnMouseLeave([this](TObject*) { Log.push_back("leave"); });
        Btn->SetOnMouseDown([this](TObject*, TMouseButton, TShiftState, int, int) { Log.push_back("down"); });
        Form->Show();
        ProcessMessages();
        MouseMoveTo(Form, 300, 250);
        Log.clear();
    }
    // The screen colour at a point of the button, as 0x00RRGGBB.
    uint32_t At(int x, int y) { return PixelAt(Btn, x, y); }

    TForm* Form = nullptr;
    TImageList* Images = nullptr;
    TRecordingWaveList* Sounds = nullptr;
    TSpeedButton* Beneath = nullptr;
    TqelShapeButton* Btn = nullptr;
    std::vector<std::string> Log;
};

TEST_F(ShapeButtonTest, DefaultsAndStyle) {
    TqelShapeButton b(nullptr);
    EXPECT_EQ(b.GetWidth(), 75);
    EXPECT_EQ(b.GetHeight(), 50);
    EXPECT_EQ(b.GetControlStyle(),
              (TControlStyle{csCaptureMouse, csDoubleClicks, csFixedWidth, csFixedHeight}));
    EXPECT_TRUE(b.GetParentFont());
    EXPECT_TRUE(b.GetPopup());
    EXPECT_EQ(b.GetOffsetUpX(), -1);
    EXPECT_EQ(b.GetOffsetDownY(), 1);
    // No usable image: nothing reacts.
    EXPECT_FALSE(b.Inside(10, 10));
    EXPECT_EQ(b.Perform(CM_HITTEST, 0, PointToLParam(10, 10)), 0);
}

TEST_F(ShapeButtonTest, CircleMaskReactsOnlyInside) {
    struct Row {
        int X, Y;
        const char* Reaches;
    } rows[] = {
        {20, 20, "click"}, {5, 20, "click"},   {20, 35, "click"},                       // within the circle
        {1, 1, "beneath"}, {38, 1, "beneath"}, {1, 38, "beneath"}, {38, 38, "beneath"}, // the corners
    };
    for (const Row& r : rows) {
        Log.clear();
        ClickControl(Btn, r.X, r.Y);
        ASSERT_FALSE(Log.empty()) << r.X << "," << r.Y;
        EXPECT_EQ(Log.back(), r.Reaches) << r.X << "," << r.Y;
        EXPECT_EQ(Btn->Perform(CM_HITTEST, 0, PointToLParam(r.X, r.Y)),
                  std::string(r.Reaches) == "click" ? 1 : 0);
    }
    // Points beyond the mask, negative ones included, are outside and never read.
    for (TPoint p : {TPoint{-1, 20}, TPoint{20, -1}, TPoint{-30000, -30000}, TPoint{S, 20}, TPoint{20, S},
                     TPoint{100000, 5}})
        EXPECT_FALSE(Btn->Inside(p.X, p.Y)) << p.X << "," << p.Y;
}

TEST_F(ShapeButtonTest, HoverOnlyOverTheMask) {
    MouseMoveTo(Btn, 1, 1);
    EXPECT_FALSE(Btn->PointerOver());
    EXPECT_EQ(At(20, 20), Rgb(kFlat));
    MouseMoveTo(Btn, 20, 20);
    EXPECT_TRUE(Btn->PointerOver());
    // The up face, moved by (-1, -1).
    EXPECT_EQ(At(20, 20), Rgb(kUp));
    EXPECT_NE(At(S - 1, 20), Rgb(kUp)); // what lies beneath shows in the column the face left
    MouseMoveTo(Btn, 38, 38);
    EXPECT_FALSE(Btn->PointerOver());
    EXPECT_EQ(At(S - 1, 20), Rgb(kFlat));
    EXPECT_EQ(Log, (std::vector<std::string>{"enter", "leave"}));
    EXPECT_EQ(Sounds->Played, (std::vector<int>{5}));
}

TEST_F(ShapeButtonTest, FaceAndOffsetTable) {
    struct Row {
        bool Popup, Over, Pressed, Enabled;
        int Up, Flat, Down, Disabled;
        int Face;
        TPoint Offset;
    } rows[] = {
        {true, false, false, true, 1, 0, 2, 3, 0, {0, 0}},   // flat at rest
        {true, true, false, true, 1, 0, 2, 3, 1, {-1, -1}},  // raised under the pointer
        {false, false, false, true, 1, 0, 2, 3, 1, {0, 0}},  // no popup: up at rest
        {false, true, false, true, 1, 0, 2, 3, 1, {0, 0}},   // and no offset under the pointer
        {true, true, true, true, 1, 0, 2, 3, 2, {1, 1}},     // pressed
        {true, true, true, true, 1, 0, -1, 3, 0, {1, 1}},    // IndexDown -1 shows image 0
        {true, false, false, true, 1, -1, 2, 3, 0, {0, 0}},  // IndexFlat -1 too
        {true, false, false, false, 1, 0, 2, 3, 3, {0, 0}},  // disabled
        {true, false, false, false, 1, 0, 2, 9, 0, {0, 0}},  // invalid disabled: flat
        {true, false, false, false, 1, 9, 2, -1, 1, {0, 0}}, // then up
        {true, true, true, true, 1, 0, 7, 3, -1, {1, 1}},    // an invalid face draws nothing
    };
    for (const Row& r : rows) {
        MouseMoveTo(Form, 300, 250);
        Btn->SetEnabled(true);
        Btn->SetPopup(r.Popup);
        Btn->SetIndexUp(r.Up);
        Btn->SetIndexFlat(r.Flat);
        Btn->SetIndexDown(r.Down);
        Btn->SetIndexDisabled(r.Disabled);
        if (r.Over) MouseMoveTo(Btn, 20, 20);
        if (r.Pressed) MouseDown(Btn, 20, 20);
        Btn->SetEnabled(r.Enabled);
        ProcessMessages();
        const std::string row = std::to_string(&r - rows);
        EXPECT_EQ(Btn->FaceIndex(), r.Face) << row;
        EXPECT_EQ(Btn->FaceRect().TopLeft(), r.Offset) << row;
        if (r.Face >= 0 && r.Face < 3 && r.Enabled) {
            const TColor faces[] = {kFlat, kUp, kDown};
            EXPECT_EQ(At(20, 20), Rgb(faces[r.Face])) << row;
        }
        if (r.Pressed) MouseUp(Btn, 20, 20);
    }
}

TEST_F(ShapeButtonTest, PressDragOutAndReleaseOutsideDoesNotClick) {
    MouseMoveTo(Btn, 20, 20);
    MouseDown(Btn, 20, 20);
    EXPECT_EQ(Btn->ShapeState(), ssDown);
    EXPECT_EQ(At(25, 25), Rgb(kDown));
    MouseMoveTo(Btn, 2, 2); // the corner is outside the shape
    EXPECT_EQ(Btn->ShapeState(), ssUp);
    MouseMoveTo(Btn, 20, 21);
    EXPECT_EQ(Btn->ShapeState(), ssDown);
    MouseMoveTo(Btn, 150, -40); // far outside, coordinates negative under the capture
    EXPECT_EQ(Btn->ShapeState(), ssUp);
    MouseUp(Btn, 150, -40);
    EXPECT_EQ(Btn->ShapeState(), ssUp);
    EXPECT_FALSE(Btn->PointerOver());
    EXPECT_EQ(Log, (std::vector<std::string>{"enter", "down", "leave"}));
    EXPECT_EQ(Sounds->Played, (std::vector<int>{5, 6}));
    // Released inside: a click, and the pointer is over the shape again.
    Log.clear();
    MouseMoveTo(Btn, 20, 20);
    MouseDown(Btn, 20, 20);
    MouseUp(Btn, 20, 20);
    EXPECT_EQ(Log, (std::vector<std::string>{"enter", "down", "click"}));
    EXPECT_TRUE(Btn->PointerOver());
    EXPECT_EQ(At(20, 20), Rgb(kUp));
}

TEST_F(ShapeButtonTest, APressOffTheShapeIsIgnoredCompletely) {
    // Even when the button gets the message (the corner of its rectangle).
    Btn->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(1, 1));
    EXPECT_EQ(Btn->ShapeState(), ssUp);
    EXPECT_FALSE(Btn->LeftDown());
    EXPECT_TRUE(Log.empty());
    EXPECT_TRUE(Sounds->Played.empty());
    EXPECT_FALSE(Btn->GetMouseCapture());
    // A right press inside plays the press sound but changes no look.
    MouseDown(Btn, 20, 20, 1);
    MouseUp(Btn, 20, 20, 1);
    EXPECT_EQ(Btn->ShapeState(), ssUp);
    EXPECT_EQ(Sounds->Played, (std::vector<int>{5, 6}));
}

TEST_F(ShapeButtonTest, DisabledBlendOnlyWithAValidDisabledImage) {
    struct Row {
        int Disabled;
        uint32_t Want;
    } rows[] = {
        // Yellow blended a quarter of the way toward gray.
        {3, (((255 * 3 + 128) / 4) << 16) | (((255 * 3 + 128) / 4) << 8) | (128 / 4)},
        {-1, Rgb(kFlat)}, // no disabled image: the flat one, unblended
        {12, Rgb(kFlat)},
    };
    for (const Row& r : rows) {
        Btn->SetEnabled(true);
        Btn->SetIndexDisabled(r.Disabled);
        Btn->SetEnabled(false);
        ProcessMessages();
        const uint32_t p = At(20, 20);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(static_cast<int>((p >> shift) & 0xFF), static_cast<int>((r.Want >> shift) & 0xFF), 2)
                << r.Disabled << " channel " << shift;
    }
}

TEST_F(ShapeButtonTest, MaskFromTheUpImagesTransparentColour) {
    // An up image with a fuchsia background (its bottom-left pixel) and a square in the middle.
    TBitmap b(S, S);
    b.GetCanvas()->GetBrush()->SetColor(clFuchsia);
    b.GetCanvas()->FillRect(TRect(0, 0, S, S));
    b.GetCanvas()->GetBrush()->SetColor(clGreen);
    b.GetCanvas()->FillRect(TRect(10, 10, 30, 30));
    const int index = Images->Add(&b, nullptr);
    // The solid up image has no transparent pixel to outline it: nothing reacts.
    Btn->SetIndexMouseMask(-1);
    EXPECT_FALSE(Btn->Inside(20, 20));
    // Changing IndexUp alone keeps the old mask until the image list changes.
    Btn->SetIndexUp(index);
    EXPECT_FALSE(Btn->Inside(20, 20));
    TBitmap extra(S, S);
    Images->Add(&extra, nullptr); // an image list change
    struct Row {
        int X, Y;
        bool In;
    } rows[] = {{20, 20, true}, {10, 10, true},  {29, 29, true},
                {9, 20, false}, {30, 20, false}, {3, 3, false}};
    for (const Row& r : rows) EXPECT_EQ(Btn->Inside(r.X, r.Y), r.In) << r.X << "," << r.Y;
    // Neither index valid: nothing reacts.
    Btn->SetIndexUp(-1);
    Btn->SetIndexMouseMask(99);
    EXPECT_FALSE(Btn->Inside(20, 20));
    EXPECT_EQ(Btn->MouseMask()->GetWidth(), 0);
}

TEST_F(ShapeButtonTest, RemovingTheImageListClearsIt) {
    delete Images;
    Images = nullptr;
    EXPECT_EQ(Btn->GetImageList(), nullptr);
    EXPECT_FALSE(Btn->Inside(20, 20));
    delete Sounds;
    Sounds = nullptr;
    EXPECT_EQ(Btn->GetSoundList(), nullptr);
    ProcessMessages(); // paints without images
}

TEST_F(ShapeButtonTest, CaptionOnAOneLineBandMovingWithTheFace) {
    Btn->SetCaption("W");
    Btn->GetFont()->SetColor(clAqua);
    ProcessMessages();
    auto inkRows = [&] {
        std::vector<int> ys;
        for (int y = 0; y < S; ++y)
            for (int x = 0; x < S; ++x) {
                const uint32_t p = At(x, y);
                if (((p >> 16) & 0xFF) < 120 && ((p >> 8) & 0xFF) > 160 && (p & 0xFF) > 160) {
                    ys.push_back(y);
                    break;
                }
            }
        return ys;
    };
    std::vector<int> rest = inkRows();
    ASSERT_FALSE(rest.empty());
    const int h = rest.back() - rest.front() + 1;
    EXPECT_LE(h, 16);
    EXPECT_NEAR((rest.front() + rest.back()) / 2, S / 2, 4);
    MouseMoveTo(Btn, 20, 20);
    MouseDown(Btn, 20, 20);
    std::vector<int> pressed = inkRows();
    ASSERT_FALSE(pressed.empty());
    EXPECT_EQ(pressed.front(), rest.front() + 1); // moved by the down offset
    MouseUp(Btn, 20, 20);
    // Alt plus the accelerator clicks.
    Btn->SetCaption("&Go");
    Log.clear();
    AltKey('g');
    EXPECT_EQ(Log, (std::vector<std::string>{"click"}));
}

TEST_F(ShapeButtonTest, AssignCopiesTheListedFieldsAndTheSizeOnly) {
    auto* b = Make<TqelShapeButton>(Form, "Copy", TRect(200, 20, 260, 60));
    Btn->SetCaption("Go");
    Btn->SetPopup(false);
    Btn->SetOffsetUpX(-3);
    Btn->SetScaled(true);
    Btn->SetTag(42);
    Btn->SetHint("tip");
    Btn->SetBounds(50, 50, 44, 33);
    b->Assign(Btn);
    EXPECT_EQ(b->GetCaption(), "Go");
    EXPECT_EQ(b->GetImageList(), Images);
    EXPECT_EQ(b->GetIndexMouseMask(), 4);
    EXPECT_EQ(b->GetIndexDown(), 2);
    EXPECT_FALSE(b->GetPopup());
    EXPECT_EQ(b->GetOffsetUpX(), -3);
    EXPECT_EQ(b->GetTag(), 42);
    EXPECT_EQ(b->GetHint(), "tip");
    EXPECT_EQ(b->BoundsRect(), TRect(200, 20, 244, 53));
    EXPECT_FALSE(b->GetScaled());
    EXPECT_EQ(b->GetSoundList(), nullptr);
    EXPECT_EQ(b->GetSoundOver(), -1);
    EXPECT_TRUE(b->GetOnClick() == Btn->GetOnClick());
    // Anything else goes to the inherited assignment, which refuses it.
    TBitmap bmp;
    EXPECT_THROW(b->Assign(&bmp), Exception);
}

TEST_F(ShapeButtonTest, ScaledDecidesWhetherSizeAndFontFollowScaling) {
    struct Row {
        bool Scaled;
        int Width, FontHeight;
    } rows[] = {{false, S, -11}, {true, S * 2, -22}};
    for (const Row& r : rows) {
        auto* b = Make<TqelShapeButton>(Form, std::string("B") + (r.Scaled ? "1" : "0"),
                                        TRect(10, 10, 10 + S, 10 + S));
        b->SetParentFont(false);
        b->GetFont()->SetHeight(-11);
        b->SetScaled(r.Scaled);
        EXPECT_EQ(b->GetControlStyle().Contains(csFixedWidth), !r.Scaled);
        b->ChangeScale(2, 1);
        EXPECT_EQ(b->GetLeft(), 20);
        EXPECT_EQ(b->GetWidth(), r.Width);
        EXPECT_EQ(b->GetFont()->GetHeight(), r.FontHeight);
    }
}

TEST_F(ShapeButtonTest, EnablingUnderThePointerRaisesEnterAndLeave) {
    MouseMoveTo(Btn, 20, 20);
    Log.clear();
    Btn->SetEnabled(false);
    EXPECT_EQ(Btn->ShapeState(), ssDisabled);
    EXPECT_FALSE(Btn->PointerOver());
    Btn->SetEnabled(true);
    EXPECT_EQ(Btn->ShapeState(), ssUp);
    EXPECT_TRUE(Btn->PointerOver());
    EXPECT_EQ(Log, (std::vector<std::string>{"leave", "enter"}));
}

TEST_F(ShapeButtonTest, StreamsItsProperties) {
    Btn->SetPopup(false);
    Btn->SetOffsetDownX(3);
    std::string text = WriteComponent(Form);
    EXPECT_NE(text.find("ImageList = "), std::string::npos);
    EXPECT_NE(text.find("IndexMouseMask = 4"), std::string::npos);
    EXPECT_NE(text.find("OffsetDownX = 3"), std::string::npos);
    EXPECT_NE(text.find("Popup = False"), std::string::npos);
    EXPECT_EQ(text.find("OffsetDownY"), std::string::npos);
}

} // namespace
} // namespace qel
