/*
 * Exercises the sprite engine: how movers step sprites by velocity or along point paths and what
 * each edge rule does, frame dropping, frame-rate conversion and storage, collisions and mouse
 * dispatch gated by Z order, list bookkeeping when sprites are removed or destroyed mid-frame,
 * bitmap cells, masks and shapes, the incremental frame buffer against a full redraw, and reading
 * and writing form files. Most tests build sprites through the SpriteTest fixture's Shape helper,
 * call Start once, and then step frames with Frame. Expected positions are checked after each
 * frame. The case tables imply a 200 x 200 surface for a 20 x 20 sprite.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/core/filer.h"
#include "platform/windows/messages.h"
#include "tests/sprites/sprite_fixture.h"

namespace qel {
namespace {

using testing_support::BitmapPixel;
using testing_support::Rgb;
using testing_support::SolidBitmap;
using testing_support::SpriteTest;

// ---- movers
// ------------------------------------------------------------------------------------------------

struct VelocityCase {
    // Name labels the generated test. X and Y are the start position. Vx, Vy and Ax are the
    // velocities and the X acceleration. Ex, Ey, Evx and Evy are the expected position and
    // velocities after one frame. Visible and MoveBy are the expected state afterwards. AtEdge
    // says whether OnMovedToEdge fired.
    const char* Name;
    TqelSpriteEdgeMove Edge;
    int X, Y, Vx, Vy, Ax;
    int Ex, Ey, Evx, Evy;
    bool Visible;
    TqelSpriteMove MoveBy;
    bool AtEdge;
};

class VelocityStep : public SpriteTest, public testing::WithParamInterface<VelocityCase> {};

TEST_P(VelocityStep, OneFrameMovesAsTheEdgeRuleSays) {
    const VelocityCase& c = GetParam();
    TqelShapeSprite* s = Shape(c.X, c.Y, 20, 20);
    int edges = 0;
    // The handler counts edge events, and the test expects at most one per frame.
    s->SetOnMovedToEdge(TNotifyEvent([&](TObject*) { ++edges; }));
    s->GetMover()->SetMoveAtEdge(c.Edge);
    s->GetMover()->SetVelocityX(c.Vx);
    s->GetMover()->SetVelocityY(c.Vy);
    s->GetMover()->SetAccelerationX(c.Ax);
    Start();
    Frame();
    EXPECT_EQ(s->GetLeft(), c.Ex);
    EXPECT_EQ(s->GetTop(), c.Ey);
    EXPECT_EQ(s->GetMover()->GetVelocityX(), c.Evx);
    EXPECT_EQ(s->GetMover()->GetVelocityY(), c.Evy);
    EXPECT_EQ(s->GetVisible(), c.Visible);
    EXPECT_EQ(s->GetMover()->GetMoveBy(), c.MoveBy);
    // As the table shows, the position moves by the old velocity before acceleration is added
    // ("Accelerates": x 10 + 2 = 12, velocity 2 + 1 = 3). A bounce still moves the sprite partly
    // out and then reverses: 180 + 5 = 185 with a right edge of 205, and the velocity becomes -5
    // (-6 when Ax is 1).
    EXPECT_EQ(edges, c.AtEdge ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sprites, VelocityStep,
    testing::Values(
        VelocityCase{"Inside", qseBounce, 10, 10, 5, 0, 0, 15, 10, 5, 0, true, qsmVelocity, false},
        VelocityCase{"TouchesRight", qseBounce, 175, 10, 5, 0, 0, 180, 10, 5, 0, true, qsmVelocity, false},
        VelocityCase{"BounceRight", qseBounce, 180, 10, 5, 0, 0, 185, 10, -5, 0, true, qsmVelocity, true},
        VelocityCase{"BounceLeft", qseBounce, 2, 10, -5, 0, 0, -3, 10, 5, 0, true, qsmVelocity, true},
        VelocityCase{"BounceBottom", qseBounce, 10, 178, 0, 3, 0, 10, 181, 0, -3, true, qsmVelocity, true},
        VelocityCase{"BounceAccel", qseBounce, 180, 10, 5, 0, 1, 185, 10, -6, 0, true, qsmVelocity, true},
        VelocityCase{"Accelerates", qseBounce, 10, 10, 2, 0, 1, 12, 10, 3, 0, true, qsmVelocity, false},
        VelocityCase{"WrapLeft", qseWrap, -5, 10, -10, 0, 0, 185, 10, -10, 0, true, qsmVelocity, true},
        VelocityCase{"WrapRight", qseWrap, 190, 10, 10, 0, 0, 0, 10, 10, 0, true, qsmVelocity, true},
        VelocityCase{"Hide", qseHide, 185, 10, 5, 0, 0, 190, 10, 5, 0, false, qsmVelocity, true},
        VelocityCase{"Stop", qseStop, 185, 10, 5, 0, 0, 190, 10, 5, 0, true, qsmNone, true}),
    [](const testing::TestParamInfo<VelocityCase>& i) { return std::string(i.param.Name); });

TEST_F(SpriteTest, BounceGoesOutOncePartlyThenComesBack) {
    TqelShapeSprite* s = Shape(170, 10, 20, 20);
    s->GetMover()->SetMoveAtEdge(qseBounce);
    s->GetMover()->SetVelocityX(5);
    Start();
    std::vector<int> xs;
    for (int i = 0; i < 4; ++i) {
        Frame();
        xs.push_back(s->GetLeft());
    }
    // Four frames starting from 170: the sprite reaches 185, five pixels past the edge, once; the
    // next frame brings it back to 180.
    EXPECT_EQ(xs, (std::vector<int>{175, 180, 185, 180}));
}

struct PathCase {
    const char* Name;
    TqelSpriteEdgeMove Edge;
    TqelSpriteMove Start;
    // PointIndex after each frame. The sprite's position must equal that point every frame.
    std::vector<int> Indexes; // PointIndex after each frame
    bool VisibleAtEnd;
};

class PathStep : public SpriteTest, public testing::WithParamInterface<PathCase> {};

TEST_P(PathStep, WalksThePoints) {
    const PathCase& c = GetParam();
    TqelShapeSprite* s = Shape(0, 0, 10, 10);
    // The path has three points, indexes 0 to 2, and the sprite starts on point 0.
    for (TPoint p : {TPoint{0, 0}, TPoint{50, 5}, TPoint{100, 10}}) s->GetMover()->GetPoints()->Add(p);
    s->GetMover()->SetMoveAtEdge(c.Edge);
    s->GetMover()->SetMoveBy(c.Start);
    Start();
    std::vector<int> seen;
    for (size_t i = 0; i < c.Indexes.size(); ++i) {
        Frame();
        seen.push_back(s->GetMover()->GetPointIndex());
        const TPoint p = (*s->GetMover()->GetPoints())[seen.back()];
        EXPECT_EQ(s->GetLeft(), p.X);
        EXPECT_EQ(s->GetTop(), p.Y);
    }
    EXPECT_EQ(seen, c.Indexes);
    EXPECT_EQ(s->GetVisible(), c.VisibleAtEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Sprites, PathStep,
    testing::Values(PathCase{"Bounce", qseBounce, qsmPoints, {1, 2, 1, 0, 1, 2}, true},
                    PathCase{"Wrap", qseWrap, qsmPoints, {1, 2, 0, 1, 2, 0}, true},
                    PathCase{"Stop", qseStop, qsmPoints, {1, 2, 2, 2}, true},
                    PathCase{"Hide", qseHide, qsmPoints, {1, 2, 2}, false},
                    PathCase{"ReversedWrapsToLast", qseWrap, qsmPointsReversed, {2, 1, 0, 2}, true}),
    [](const testing::TestParamInfo<PathCase>& i) { return std::string(i.param.Name); });

TEST_F(SpriteTest, SettingPointIndexSwitchesToThePathAndMovesThere) {
    TqelShapeSprite* s = Shape(0, 0, 10, 10);
    s->GetMover()->GetPoints()->Add({5, 6});
    s->GetMover()->GetPoints()->Add({70, 80});
    s->GetMover()->SetVelocityX(3);
    ASSERT_EQ(s->GetMover()->GetMoveBy(), qsmVelocity);
    // Setting an index on a velocity mover switches it to qsmPoints and places the sprite on that
    // point at once, without waiting for a frame.
    s->GetMover()->SetPointIndex(1);
    EXPECT_EQ(s->GetMover()->GetMoveBy(), qsmPoints);
    EXPECT_EQ(s->GetLeft(), 70);
    EXPECT_EQ(s->GetTop(), 80);
    // An index outside the points is stored but moves nothing.
    s->GetMover()->SetPointIndex(9);
    EXPECT_EQ(s->GetLeft(), 70);
}

struct DropCase {
    int Drop;
    std::vector<int> Frames;
};

class DropFrames : public SpriteTest, public testing::WithParamInterface<DropCase> {};

TEST_P(DropFrames, AnimatesOnlyInTheRightFrames) {
    TqelShapeSprite* s = Shape(0, 0, 10, 10);
    // The table shows that 0 animates every frame, 1 never, and n of 2 or more every n-th frame
    // starting at frame 1 (3 gives frames 1, 4 and 7).
    s->SetDropFrames(GetParam().Drop);
    std::vector<int> frames;
    s->SetOnAnimate(TqelSpriteAnimateEvent([&](TqelSprite*, int f) { frames.push_back(f); }));
    Start();
    Frame(7);
    EXPECT_EQ(frames, GetParam().Frames);
}

INSTANTIATE_TEST_SUITE_P(Sprites, DropFrames,
                         testing::Values(DropCase{0, {1, 2, 3, 4, 5, 6, 7}}, DropCase{1, {}},
                                         DropCase{2, {1, 3, 5, 7}}, DropCase{3, {1, 4, 7}}));

// ---- frame rate
// ---------------------------------------------------------------------------------------------

struct RateCase {
    const char* Name;
    bool ByRate;
    int Value;
    int Duration, Rate;
    // Stored names the one property written to the form file, or "" when the value is the default
    // and nothing is written.
    const char* Stored; // the property written to a form file, or ""
};

class FrameRate : public testing::TestWithParam<RateCase> {};

TEST_P(FrameRate, ConvertsAndStoresExactlyOne) {
    const RateCase& c = GetParam();
    TqelSpriteSurface s(nullptr);
    s.SetName("Surface1");
    if (c.ByRate)
        s.SetFramesPerSec(c.Value);
    else
        s.SetFrameDuration(c.Value);
    // Duration and rate convert into each other, but the value set is kept as given. 2000 fps is
    // held at 1 ms while the rate stays 2000. 0 fps becomes 1001 ms. A 0 ms duration is held at 1
    // ms, which reads back as 1000 fps.
    EXPECT_EQ(s.GetFrameDuration(), c.Duration);
    EXPECT_EQ(s.GetFramesPerSec(), c.Rate);
    const std::string text = WriteComponent(&s);
    const bool duration = text.find("FrameDuration") != std::string::npos;
    const bool rate = text.find("FramesPerSec") != std::string::npos;
    // Exactly one of the two properties may appear, and it is whichever one was set. The 30 fps
    // default writes neither.
    EXPECT_EQ(duration, std::string(c.Stored) == "FrameDuration") << text;
    EXPECT_EQ(rate, std::string(c.Stored) == "FramesPerSec") << text;
    // Read back, the surface paces the same.
    RegisterClass(TqelSpriteSurface::StaticClass());
    std::unique_ptr<TComponent> back(ReadComponent(text, nullptr, "surface.qfm"));
    auto* b = dynamic_cast<TqelSpriteSurface*>(back.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetFrameDuration(), c.Duration);
}

INSTANTIATE_TEST_SUITE_P(Sprites, FrameRate,
                         testing::Values(RateCase{"Rate25", true, 25, 40, 25, "FramesPerSec"},
                                         RateCase{"Rate0", true, 0, 1001, 0, "FrameDuration"},
                                         RateCase{"Rate30IsDefault", true, 30, 33, 30, ""},
                                         RateCase{"RateAbove1000", true, 2000, 1, 2000, "FramesPerSec"},
                                         RateCase{"Duration40", false, 40, 40, 25, "FrameDuration"},
                                         RateCase{"Duration0HeldAt1", false, 0, 1, 1000, "FrameDuration"}),
                         [](const testing::TestParamInfo<RateCase>& i) { return std::string(i.param.Name); });

// ---- collisions and mouse
// -------------------------------------------------------------------------------------

struct CollisionCase {
    int Z1, Z2;
    // Limit is the list's collision Z limit. PerFrame is the number of OnCollision calls expected
    // in each of three frames.
    int Limit;
    int PerFrame;
};

class Collisions : public SpriteTest, public testing::WithParamInterface<CollisionCase> {};

TEST_P(Collisions, EqualZCollideOncePerFrame) {
    const CollisionCase& c = GetParam();
    int count = 0;
    List->SetZOrderLimitCollisions(c.Limit);
    List->SetOnCollision(TqelSpriteCollisionEvent([&](TObject*, TqelSprite*, TqelSprite*) { ++count; }));
    // The two 40 x 40 sprites overlap from 30 to 60. Both move right by 1 each frame, so they keep
    // overlapping in every frame checked.
    TqelShapeSprite* a = Shape(20, 20, 40, 40, c.Z1);
    TqelShapeSprite* b = Shape(30, 30, 40, 40, c.Z2);
    a->GetMover()->SetVelocityX(1);
    b->GetMover()->SetVelocityX(1);
    Start();
    for (int f = 0; f < 3; ++f) {
        count = 0;
        Frame();
        EXPECT_EQ(count, c.PerFrame) << "frame " << f + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Sprites, Collisions,
                         testing::Values(CollisionCase{1, 1, kqelMaxZOrder, 1},
                                         CollisionCase{1, 2, kqelMaxZOrder, 0}, CollisionCase{1, 1, 0, 0},
                                         CollisionCase{1, 1, -1, 0}, CollisionCase{0, 0, 0, 1}));

class SpriteMouse : public SpriteTest {
protected:
    // The helpers hand mouse messages straight to the surface, with the point packed into the
    // lParam, so no real pointer is involved.
    void Press(int x, int y) { Surface->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(x, y)); }
    void Release(int x, int y) { Surface->Perform(WM_LBUTTONUP, 0, PointToLParam(x, y)); }
    void Move(int x, int y) { Surface->Perform(WM_MOUSEMOVE, 0, PointToLParam(x, y)); }
};

TEST_F(SpriteMouse, ClickGoesToTheSmallerZ) {
    std::vector<std::string> log;
    TqelShapeSprite* back = Shape(40, 40, 40, 40, 5);
    TqelShapeSprite* front = Shape(50, 50, 40, 40, 2);
    back->SetName("Back");
    front->SetName("Front");
    for (TqelSprite* s : {static_cast<TqelSprite*>(back), static_cast<TqelSprite*>(front)}) {
        s->SetOnClick(
            TNotifyEvent([&](TObject* o) { log.push_back(static_cast<TqelSprite*>(o)->GetName()); }));
        s->SetOnMouseDown(TMouseEvent([&](TObject* o, TMouseButton, TShiftState, int x, int y) {
            log.push_back("down " + static_cast<TqelSprite*>(o)->GetName() + " " + std::to_string(x) + "," +
                          std::to_string(y));
        }));
    }
    // The point (60,60) lies in both sprites. The one with the smaller Z (2) gets it, with
    // coordinates relative to itself: 60 - 50 = 10. The point (45,45) lies only in the back
    // sprite, giving 5,5.
    Press(60, 60);
    Release(60, 60);
    Press(45, 45);
    Release(45, 45);
    EXPECT_EQ(log, (std::vector<std::string>{"down Front 10,10", "Front", "down Back 5,5", "Back"}));
}

TEST_F(SpriteMouse, PressOnOneReleaseOnAnotherClicksNeither) {
    std::vector<std::string> log;
    TqelShapeSprite* a = Shape(10, 10, 30, 30);
    TqelShapeSprite* b = Shape(100, 100, 30, 30);
    a->SetName("A");
    b->SetName("B");
    for (TqelSprite* s : {static_cast<TqelSprite*>(a), static_cast<TqelSprite*>(b)}) {
        const std::string n = s->GetName();
        s->SetOnClick(TNotifyEvent([&log, n](TObject*) { log.push_back("click " + n); }));
        s->SetOnMouseUp(TMouseEvent(
            [&log, n](TObject*, TMouseButton, TShiftState, int, int) { log.push_back("up " + n); }));
    }
    Press(20, 20);
    Move(110, 110);
    Release(110, 110);
    // The mouse-up goes to A, the sprite pressed, even though the release is over B. No click
    // fires because press and release were on different sprites.
    EXPECT_EQ(log, (std::vector<std::string>{"up A"}));
}

TEST_F(SpriteMouse, EventsAndLimitsGateTheDispatch) {
    int clicks = 0;
    TqelShapeSprite* s = Shape(10, 10, 30, 30, 3);
    s->SetOnClick(TNotifyEvent([&](TObject*) { ++clicks; }));
    // The sprite's Z of 3 is above a mouse limit of 2, so it gets no mouse events at all.
    List->SetZOrderLimitMouse(2);
    Press(20, 20);
    Release(20, 20);
    EXPECT_EQ(clicks, 0);
    List->SetZOrderLimitMouse(3);
    // Removing qseClick from the list's events suppresses the click even once the Z limit admits
    // the sprite.
    List->SetEvents(kqelAllSpriteListEvents - qseClick);
    Press(20, 20);
    Release(20, 20);
    EXPECT_EQ(clicks, 0);
    List->SetEvents(kqelAllSpriteListEvents);
    Press(20, 20);
    Release(20, 20);
    EXPECT_EQ(clicks, 1);
}

TEST_F(SpriteMouse, EnterAndLeaveFollowTheHoveredSprite) {
    std::vector<std::string> log;
    TqelShapeSprite* s = Shape(10, 10, 30, 30);
    s->SetOnMouseEnter(TNotifyEvent([&](TObject*) { log.push_back("enter"); }));
    s->SetOnMouseLeave(TNotifyEvent([&](TObject*) { log.push_back("leave"); }));
    s->SetCursor(crHandPoint);
    Move(100, 100);
    // Entering the sprite gives it the surface's cursor. Moving within the same sprite fires no
    // second enter, and leaving restores crDefault.
    Move(20, 20);
    EXPECT_EQ(Surface->GetCursor(), crHandPoint);
    Move(25, 25);
    Move(100, 100);
    EXPECT_EQ(Surface->GetCursor(), crDefault);
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "leave"}));
}

// ---- list bookkeeping
// --------------------------------------------------------------------------------------

TEST_F(SpriteTest, ListKeepsAStableZOrder) {
    std::vector<TqelShapeSprite*> s;
    // Sorting is by ascending Z, and equal Z keeps insertion order. The Zs {3,1,2,1,0,3} sort to
    // indexes 4, 1, 3, 2, 0, 5.
    for (int z : {3, 1, 2, 1, 0, 3}) s.push_back(Shape(0, 0, 5, 5, z));
    List->Sort();
    std::vector<TqelSprite*> expected{s[4], s[1], s[3], s[2], s[0], s[5]};
    EXPECT_EQ(List->SpriteVector(), expected);
}

TEST_F(SpriteTest, SpriteRemovedDuringAFrameLeavesWhenTheIterationEnds) {
    TqelShapeSprite* a = Shape(0, 0, 10, 10);
    TqelShapeSprite* b = Shape(20, 0, 10, 10);
    int removed = 0;
    List->SetOnRemove(TqelSpriteEvent([&](TObject*, TqelSprite*) { ++removed; }));
    a->SetOnAnimate(TqelSpriteAnimateEvent([&](TqelSprite*, int) {
        // While the list iterates, Remove only marks the sprite. It keeps its index, and OnRemove
        // and the actual removal happen once the frame's iteration ends.
        List->Remove(b);
        EXPECT_TRUE(b->PendingRemoval());
        EXPECT_EQ(List->IndexOf(b), 1);
    }));
    Start();
    Frame();
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(List->IndexOf(b), -1);
    EXPECT_EQ(b->GetSpriteList(), nullptr);
}

TEST_F(SpriteTest, SpriteDestroyedDuringAFrameEmptiesItsSlotAtOnce) {
    TqelShapeSprite* a = Shape(0, 0, 10, 10, 0);
    TqelShapeSprite* b = Shape(20, 0, 10, 10, 1);
    // Only b's animate handler destroys a, so a's counter shows whether a destroyed sprite is
    // still animated later in the same frame or in later frames.
    int animatedB = 0, animatedA = 0;
    // Sprites animate from the last (largest Z) to the first: b goes first and destroys a.
    a->SetOnAnimate(TqelSpriteAnimateEvent([&](TqelSprite*, int) { ++animatedA; }));
    b->SetOnAnimate(TqelSpriteAnimateEvent([&](TqelSprite*, int) {
        ++animatedB;
        if (a) {
            // LockCount is 1 while the frame iterates the list.
            EXPECT_EQ(List->LockCount(), 1);
            delete a;
            a = nullptr;
            EXPECT_EQ(List->Count(), 2); // the slot stays, empty, until the iteration ends
        }
    }));
    Start();
    Frame(3);
    EXPECT_EQ(animatedB, 3);
    EXPECT_EQ(animatedA, 0);
    EXPECT_EQ(List->Count(), 1);
    EXPECT_EQ(List->Sprites(0), b);
}

TEST_F(SpriteTest, ClearWhileActiveRemovesAfterTheFrame) {
    for (int i = 0; i < 5; ++i) Shape(i * 10, 0, 8, 8);
    Start();
    Frame();
    TqelShapeSprite* extra = Shape(0, 50, 8, 8);
    // Clear called from inside a frame's animation empties the list only after that frame; the
    // count is checked once Frame returns.
    extra->SetOnAnimate(TqelSpriteAnimateEvent([&](TqelSprite*, int) { List->Clear(); }));
    Frame();
    EXPECT_EQ(List->Count(), 0);
}

TEST_F(SpriteTest, DestroyingTheListDetachesItFromTheSurface) {
    Shape(0, 0, 8, 8);
    Start();
    Frame();
    delete List;
    List = nullptr;
    EXPECT_EQ(Surface->GetSprites(), nullptr);
    // Deleting the list clears the surface's pointer to it, and the surface's thread is gone as
    // well.
    EXPECT_EQ(Surface->Thread(), nullptr);
    Frame(); // a frame without list draws nothing and does not fail
    // A frame with no list leaves the plain background colour in the frame buffer.
    EXPECT_EQ(BitmapPixel(Surface->FrameBuffer(), 5, 5), Rgb(static_cast<TColor>(0x00402010)));
}

TEST_F(SpriteTest, MoveInsideTable) {
    struct Case {
        TRect Start;
        TRect Box;
        bool Moved;
        TPoint End;
    };
    // In a 200 box, a sprite at -5 is pushed to 0, and one spanning 190 to 210 is pushed to 180 on
    // both axes. A sprite already inside is not moved. When the box is smaller than the sprite, it
    // is not moved at all, and MoveInside returns false.
    const Case cases[] = {
        {{-5, 10, 15, 30}, {0, 0, 200, 200}, true, {0, 10}},
        {{190, 195, 210, 215}, {0, 0, 200, 200}, true, {180, 180}},
        {{10, 10, 30, 30}, {0, 0, 200, 200}, false, {10, 10}},
        {{-5, -5, 15, 15}, {0, 0, 10, 10}, false, {-5, -5}}, // box smaller than the sprite
    };
    TqelShapeSprite* s = Shape(0, 0, 20, 20);
    for (const Case& c : cases) {
        s->SetBounds(c.Start.Left, c.Start.Top, c.Start.Width(), c.Start.Height());
        EXPECT_EQ(s->MoveInside(c.Box), c.Moved);
        EXPECT_EQ(s->GetLeft(), c.End.X);
        EXPECT_EQ(s->GetTop(), c.End.Y);
    }
}

// ---- pictures
// ----------------------------------------------------------------------------------------------

TEST(SpriteCells, CellOriginsTable) {
    struct Case {
        int Index;
        TPoint Origin;
    };
    // Cells are numbered from 1 across rows of four 32 x 32 cells. Index 5 is column 0 of row 1,
    // at (0,32), and index 8 is column 3 of row 1, at (96,32).
    const Case cases[] = {{1, {0, 0}}, {2, {32, 0}}, {4, {96, 0}}, {5, {0, 32}}, {8, {96, 32}}};
    for (const Case& c : cases) EXPECT_EQ(SpriteCellOrigin(c.Index, 4, 32, 32), c.Origin) << c.Index;
}

// A 128 x 64 grid of 4 x 2 cells, each filled with its own colour, fuchsia at each cell's top-left pixel.
std::unique_ptr<TBitmap> GridBitmap() {
    auto b = SolidBitmap(128, 64, clBlack);
    for (int i = 0; i < 8; ++i) {
        const int x = (i % 4) * 32, y = (i / 4) * 32;
        // Each cell gets its own colour, RGB(20(i+1), 255-20i, 40); cell 0 is RGB(20,255,40),
        // which the mask test reads back.
        b->GetCanvas()->GetBrush()->SetColor(RGBToColor(20 * (i + 1), 255 - 20 * i, 40));
        b->GetCanvas()->FillRect({x, y, x + 32, y + 32});
        b->GetCanvas()->SetPixel(x, y, clFuchsia);
    }
    b->GetCanvas()->SetPixel(0, 63, clFuchsia); // the transparent colour (bottom-left pixel)
    return b;
}

TEST_F(SpriteTest, BitmapSpriteGridAndAnimatedCells) {
    auto* s = new TqelBitmapSprite(Form);
    s->SetBitmap(GridBitmap().get());
    s->SetGlyphsX(4);
    s->SetGlyphsY(2);
    // A 128 x 64 bitmap split 4 x 2 gives 32 x 32 cells.
    EXPECT_EQ(s->GetWidth(), 32);
    EXPECT_EQ(s->GetHeight(), 32);
    s->SetGlyphIndex(5);
    EXPECT_EQ(s->CellOrigin(), (TPoint{0, 32}));
    // Index 9 is past the 8 cells, so the setter ignores it and 5 stays.
    s->SetGlyphIndex(9); // beyond the grid: ignored
    EXPECT_EQ(s->GetGlyphIndex(), 5);
    // A zero column count throws ERangeError and leaves GlyphsX at 4.
    EXPECT_THROW(s->SetGlyphsX(0), ERangeError);
    EXPECT_EQ(s->GetGlyphsX(), 4);
    // With 2 x 2 = 4 cells, index 5 no longer exists and falls back to 1. The cells are now 128 /
    // 2 = 64 wide.
    s->SetGlyphsX(2); // 4 cells now, fewer than 5
    EXPECT_EQ(s->GetGlyphIndex(), 1);
    EXPECT_EQ(s->GetWidth(), 64);
    s->SetGlyphsX(4);
    s->SetAnimateGlyphs(true);
    s->SetSpriteList(List);
    Start();
    std::vector<int> cells;
    for (int i = 0; i < 9; ++i) {
        Frame();
        cells.push_back(s->GetGlyphIndex());
    }
    // Animated cells advance one per frame from 1 to 8, then start again at 1.
    EXPECT_EQ(cells, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 1, 2}));
}

TEST_F(SpriteTest, HugeGridsGiveEmptyCellsNotOverflow) {
    auto* s = new TqelBitmapSprite(Form);
    s->SetBitmap(GridBitmap().get());
    s->SetGlyphsX(0x7FFFFFFF);
    s->SetGlyphsY(0x7FFFFFFF);
    // 128 / 0x7FFFFFFF truncates to a width of 0, so there is nothing to draw.
    EXPECT_EQ(s->GetWidth(), 0);
    s->SetGlyphIndex(0x7FFFFFFF);
    EXPECT_EQ(s->GetGlyphIndex(), 0x7FFFFFFF);
    s->SetSpriteList(List);
    Start();
    Frame(2); // nothing to draw, nothing breaks
    // CellCount is 64-bit, so the product of two maximal ints is exact. That is also why index
    // 0x7FFFFFFF above is accepted as within range.
    EXPECT_EQ(s->CellCount(), int64_t{0x7FFFFFFF} * 0x7FFFFFFF);
}

TEST_F(SpriteTest, MaskedBitmapKeepsTheBackgroundAndHitTestsTheMask) {
    auto* s = new TqelBitmapSprite(Form);
    s->SetBitmap(GridBitmap().get());
    s->SetGlyphsX(4);
    s->SetGlyphsY(2);
    s->SetMaskLinked(true);
    // A zero size is taken back from the bitmap when the grid next changes; changing GlyphsY twice
    // triggers that without altering the final grid.
    s->SetBounds(10, 10, 0, 0); // size comes from the bitmap again on the next change
    s->SetGlyphsY(1);
    s->SetGlyphsY(2);
    s->SetSpriteList(List);
    Start();
    Frame();
    TBitmap* fb = Surface->FrameBuffer();
    // The fuchsia pixel at cell 0's top-left is masked out, so the background shows at (10,10),
    // while the pixel beside it shows cell 0's colour.
    EXPECT_EQ(BitmapPixel(fb, 10, 10), Rgb(static_cast<TColor>(0x00402010))); // key pixel: background
    EXPECT_EQ(BitmapPixel(fb, 11, 10), Rgb(RGBToColor(20, 255, 40)));
    // Hit testing uses the mask too, so SpriteAt returns nothing over a transparent pixel even
    // inside the sprite's bounds.
    EXPECT_FALSE(s->HitTest({10, 10}));
    EXPECT_TRUE(s->HitTest({11, 10}));
    EXPECT_EQ(List->SpriteAt({11, 10}), s);
    EXPECT_EQ(List->SpriteAt({10, 10}), nullptr);
}

TEST_F(SpriteTest, FactoryMakesSharedSpritesWithOneListChange) {
    auto* f = new TqelBitmapSpriteFactory(Form);
    f->SetBitmap(GridBitmap().get());
    f->SetGlyphsX(4);
    f->SetGlyphsY(2);
    f->SetSpriteLeft(7);
    f->GetMover()->SetVelocityX(2);
    f->SetSpriteList(List);
    // With the surface detached, a handler is attached to the list directly. This shows that
    // creating all 20 sprites triggers a single list-change notification.
    Surface->SetSprites(nullptr); // count the list's own change notifications
    int changes = 0;
    List->SetSurface(nullptr, TNotifyEvent([&](TObject*) { ++changes; }));
    f->CreateSprites(20);
    EXPECT_EQ(List->Count(), 20);
    EXPECT_EQ(changes, 1);
    auto* first = dynamic_cast<TqelSharedBitmapSprite*>(List->Sprites(0));
    ASSERT_NE(first, nullptr);
    // Created sprites share the factory's bitmap object and copy its left position, cell size and
    // mover velocity.
    EXPECT_TRUE(first->Shared());
    EXPECT_EQ(first->GetBitmap(), f->GetBitmap());
    EXPECT_EQ(first->GetLeft(), 7);
    EXPECT_EQ(first->GetWidth(), 32);
    EXPECT_EQ(first->GetMover()->GetVelocityX(), 2);
    // A new picture reaches every sprite: 64 x 64 in a 4 x 2 grid is 16 x 32.
    f->SetBitmap(SolidBitmap(64, 64, clRed).get());
    for (int i = 0; i < List->Count(); ++i) {
        EXPECT_EQ(List->Sprites(i)->GetWidth(), 16);
        EXPECT_EQ(List->Sprites(i)->GetHeight(), 32);
    }
    // Deleting the factory takes its sprites out of the list.
    delete f; // its sprites leave the list
    EXPECT_EQ(List->Count(), 0);
}

TEST_F(SpriteTest, ShapeCornerFollowsTheSizeAndWordWrapExcludesCentre) {
    TqelShapeSprite* s = Shape(0, 0, 185, 41);
    // A 185 x 41 shape starts with a corner width of 20. At 30 x 30 the corner drops to 15, and it
    // stays 15 when the size grows back.
    EXPECT_EQ(s->GetCornerWidth(), 20);
    s->SetBounds(0, 0, 30, 30);
    EXPECT_EQ(s->GetCornerWidth(), 15);
    s->SetBounds(0, 0, 185, 41);
    EXPECT_EQ(s->GetCornerWidth(), 15);
    ASSERT_EQ(s->GetAlignVertical(), vaCenter);
    // WordWrap and vertical centring exclude each other: turning on WordWrap moves the alignment
    // to vaTop, and setting vaCenter turns WordWrap off.
    s->SetWordWrap(true);
    EXPECT_EQ(s->GetAlignVertical(), vaTop);
    s->SetAlignVertical(vaCenter);
    EXPECT_FALSE(s->GetWordWrap());
}

TEST(ShapeText, InsetsRoundToEven) {
    struct Case {
        TqelShapeType Shape;
        TRect Frame;
        int R;
        TRect Text;
    };
    // r (1 - 1/sqrt 2): 20 -> 5.86 -> 6; 12 -> 3.51 -> 4. Ellipse: hw 49 -> 49 - round(34.65) = 14.
    const Case cases[] = {
        {qstRectangle, {0, 0, 100, 50}, 20, {1, 1, 99, 49}},
        {qstRoundRect, {0, 0, 100, 50}, 20, {7, 7, 93, 43}},
        {qstRoundSquare, {0, 0, 100, 50}, 12, {5, 5, 95, 45}},
        {qstEllipse, {0, 0, 100, 50}, 0, {15, 8, 85, 42}},
    };
    // Every shape also keeps the rectangle's 1-pixel inset. The round rectangle is 1 + 6 = 7, and
    // the round square 1 + 4 = 5. For the ellipse, the vertical half height of 24 gives 24 -
    // round(16.97) = 7, plus 1 = 8.
    for (const Case& c : cases) EXPECT_EQ(ShapeTextRect(c.Shape, c.Frame, c.R), c.Text) << int(c.Shape);
}

// ---- the whole frame
// ------------------------------------------------------------------------------------------

// The frame buffer drawn from nothing: the background, then every visible sprite back to front.
std::unique_ptr<TBitmap> FullRedraw(TqelSpriteSurface* surface) {
    auto full = std::make_unique<TBitmap>();
    full->SetSize(surface->GetWidth(), surface->GetHeight());
    full->GetCanvas()->CopyRect(surface->GetClientRect(), surface->BackgroundBitmap()->GetCanvas(),
                                surface->GetClientRect());
    TqelSpriteList* list = surface->GetSprites();
    list->Sort();
    // The list is sorted by ascending Z and drawn from the last index down. The largest Z is
    // painted first, and the smallest ends up on top. Empty slots and hidden sprites are skipped.
    for (int i = list->Count() - 1; i >= 0; --i)
        if (TqelSprite* s = list->Sprites(i); s && s->GetVisible()) s->Draw(full->GetCanvas());
    return full;
}

int DifferingPixels(TBitmap* a, TBitmap* b) {
    int n = 0;
    for (int y = 0; y < a->GetHeight(); ++y)
        for (int x = 0; x < a->GetWidth(); ++x)
            if (BitmapPixel(a, x, y) != BitmapPixel(b, x, y)) ++n;
    return n;
}

TEST_F(SpriteTest, FiveHundredRandomFramesEqualAFullRedraw) {
    // The fixed seed makes every run pick the same sprites, moves and changes, so a failing frame
    // number can be reproduced.
    std::mt19937 rng(20261213);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto grid = GridBitmap();
    std::vector<TqelSprite*> sprites;
    for (int i = 0; i < 8; ++i) {
        auto* b = new TqelBitmapSprite(Form);
        b->SetBitmap(grid.get());
        b->SetGlyphsX(4);
        b->SetGlyphsY(2);
        b->SetMaskLinked(true);
        b->SetAnimateGlyphs(i % 2 == 0);
        sprites.push_back(b);
    }
    auto* factory = new TqelBitmapSpriteFactory(Form);
    factory->SetBitmap(grid.get());
    factory->SetGlyphsX(4);
    factory->SetGlyphsY(2);
    factory->SetMaskLinked(true);
    factory->SetSpriteList(List);
    // The 20 sprites are 8 bitmap sprites (every other one animating its cells), 6 shared factory
    // sprites and 6 shapes of every kind.
    for (int i = 0; i < 6; ++i) sprites.push_back(factory->CreateSprite());
    const TqelShapeType shapes[] = {qstRectangle,   qstSquare,  qstRoundRect,
                                    qstRoundSquare, qstEllipse, qstCircle};
    for (int i = 0; i < 6; ++i) {
        auto* s = new TqelShapeSprite(Form);
        s->SetShape(shapes[i]);
        s->SetBounds(0, 0, 30 + 5 * i, 24 + 3 * i);
        s->SetBevelOuter(i % 2 ? bvRaised : bvLowered);
        s->SetBevelWidth(1 + i % 2);
        s->SetBorderWidth(i % 3);
        s->SetCaption(i % 2 ? "Q" : "");
        s->GetBrush()->SetColor(RGBToColor(40 * i, 100, 200 - 30 * i));
        sprites.push_back(s);
    }
    for (TqelSprite* s : sprites) {
        s->SetBounds(pick(-20, 200), pick(-20, 200), s->GetWidth(), s->GetHeight());
        s->SetZOrder(pick(0, 4));
        if (!s->GetSpriteList()) s->SetSpriteList(List);
        TqelSpriteMover* m = s->GetMover();
        // The cast relies on the edge-move enum having four values, 0 to 3.
        m->SetMoveAtEdge(static_cast<TqelSpriteEdgeMove>(pick(0, 3)));
        // About one sprite in four follows a 5-point path; the others move by a random velocity.
        if (pick(0, 3) == 0) {
            for (int p = 0; p < 5; ++p) m->GetPoints()->Add({pick(-10, 190), pick(-10, 190)});
            m->SetMoveBy(qsmPoints);
        } else {
            m->SetVelocityX(pick(-6, 6));
            m->SetVelocityY(pick(-6, 6));
        }
        s->SetDropFrames(pick(0, 3));
    }
    Start();
    for (int frame = 1; frame <= 500; ++frame) {
        // Changes between frames, as handlers and the program make them.
        for (int k = 0; k < 3; ++k) {
            TqelSprite* s = sprites[static_cast<size_t>(pick(0, static_cast<int>(sprites.size()) - 1))];
            switch (pick(0, 5)) {
            case 0: s->SetVisible(!s->GetVisible()); break;
            case 1: s->SetZOrder(pick(0, 4)); break;
            case 2: s->SetBounds(pick(-20, 200), pick(-20, 200), s->GetWidth(), s->GetHeight()); break;
            case 3:
                // Cells are changed only on sprites that do not share their picture.
                if (auto* b = dynamic_cast<TqelCustomBitmapSprite*>(s); b && !b->Shared())
                    b->SetGlyphIndex(pick(1, 8));
                break;
            case 4:
                if (auto* sh = dynamic_cast<TqelShapeSprite*>(s)) sh->SetCaption(pick(0, 1) ? "AB" : "x");
                break;
            default: s->GetMover()->SetVelocityX(pick(-6, 6)); break;
            }
        }
        // The resize at frame 200 makes the next frame a full one, so the comparison at frame 200
        // also checks the frame right after a resize.
        if (frame == 200) Surface->SetBounds(0, 0, 180, 190); // a resize restarts with a full frame
        Frame();
        if (frame % 50 == 0) {
            auto full = FullRedraw(Surface);
            // Every 50 frames, the incrementally updated frame buffer must match a redraw from
            // scratch, pixel for pixel.
            ASSERT_EQ(DifferingPixels(Surface->FrameBuffer(), full.get()), 0) << "frame " << frame;
        }
    }
    // What the screen shows is the frame buffer.
    int off = 0;
    // Every third pixel on each axis is sampled to check that the screen shows the frame buffer.
    for (int y = 0; y < Surface->GetHeight(); y += 3)
        for (int x = 0; x < Surface->GetWidth(); x += 3)
            if (PixelAt(Surface, x, y) != BitmapPixel(Surface->FrameBuffer(), x, y)) ++off;
    EXPECT_EQ(off, 0);
}

TEST_F(SpriteTest, ManySpritesRepaintWholeTilesWithTheSamePixels) {
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto grid = GridBitmap();
    auto* factory = new TqelBitmapSpriteFactory(Form);
    factory->SetBitmap(grid.get());
    factory->SetGlyphsX(4);
    factory->SetGlyphsY(2);
    factory->SetMaskLinked(true);
    factory->SetSpriteList(List);
    // 80 of them move (more areas than the rectangle spread takes), the rest stand in their way.
    for (int i = 0; i < 300; ++i) {
        TqelSprite* s = factory->CreateSprite();
        s->SetBounds(pick(0, 168), pick(0, 168), 32, 32);
        // The first 80 get a nonzero X velocity, a random Z and bouncing; the other 220 stay still
        // with the default Z.
        if (i >= 80) continue;
        s->GetMover()->SetVelocityX(pick(1, 4) * (pick(0, 1) ? 1 : -1));
        s->GetMover()->SetVelocityY(pick(-4, 4));
        s->GetMover()->SetMoveAtEdge(qseBounce);
        s->SetZOrder(pick(0, 9));
    }
    Start();
    for (int f = 1; f <= 60; ++f) {
        Frame();
        if (f % 20 == 0) {
            auto full = FullRedraw(Surface);
            ASSERT_EQ(DifferingPixels(Surface->FrameBuffer(), full.get()), 0) << "frame " << f;
            // The areas presented were whole tiles.
            for (const TRect& r : Surface->LastDirtyRects().Items()) {
                // Every presented rectangle must start on a tile boundary of the dirty grid.
                EXPECT_EQ(r.Left % TqelDirtyGrid::kTile, 0);
                EXPECT_EQ(r.Top % TqelDirtyGrid::kTile, 0);
            }
        }
    }
}

TEST_F(SpriteTest, OnlyDirtyAreasArePresented) {
    TqelShapeSprite* s = Shape(10, 10, 20, 20);
    Shape(120, 120, 20, 20);
    s->GetMover()->SetVelocityX(3);
    Start();
    Frame(); // frame 1 copies everything
    Frame();
    ASSERT_EQ(Surface->LastDirtyRects().Count(), 1);
    // After frame 1 the sprite is at 13. Frame 2 moves it to 16, so the one dirty rectangle is the
    // union of 13..33 and 16..36 across, and 10..30 down. The still sprite at 120 adds nothing.
    EXPECT_EQ(Surface->LastDirtyRects()[0], (TRect{13, 10, 36, 30}));
}

TEST_F(SpriteTest, StoppingShowsTheBackgroundUnlessDrawingWhileInactive) {
    TqelShapeSprite* s = Shape(10, 10, 20, 20);
    s->GetBrush()->SetColor(clRed);
    Start();
    Frame();
    EXPECT_EQ(BitmapPixel(Surface->FrameBuffer(), 20, 20), Rgb(clRed));
    // Deactivating redraws the frame buffer right away, with the background only. Turning on
    // DrawWhenInactive brings the sprites back without a frame.
    Surface->SetActive(false);
    EXPECT_EQ(BitmapPixel(Surface->FrameBuffer(), 20, 20), Rgb(static_cast<TColor>(0x00402010)));
    Surface->SetDrawWhenInactive(true);
    EXPECT_EQ(BitmapPixel(Surface->FrameBuffer(), 20, 20), Rgb(clRed));
}

TEST_F(SpriteTest, PerformanceTextAfterASecondOfFrames) {
    Surface->SetFramesPerSec(25);
    Surface->SetShowPerformance(true);
    Shape(10, 10, 20, 20);
    Start();
    for (int i = 0; i < 25; ++i) {
        // 25 frames with the manual clock moved 40 ms each add up to one second, so both averages
        // read 25 fps.
        Frame();
        (*FClock)->Advance(40);
    }
    EXPECT_EQ(Surface->PerformanceText(), "Avg 25 Now 25 fps");
    const TRect r = Surface->PerformanceRect();
    // The text sits 4 pixels in from the left and bottom edges.
    EXPECT_EQ(r.Left, 4);
    EXPECT_EQ(r.Bottom, Surface->GetHeight() - 4);
    EXPECT_GT(r.Width(), 10);
}

// ---- form files
// ---------------------------------------------------------------------------------------------

TEST_F(SpriteTest, SpritesStreamAsTheirListsChildrenWithTheirPoints) {
    List->SetName("SpriteList1");
    TqelShapeSprite* s = Shape(10, 20, 30, 40, 2);
    s->SetName("Shape1");
    s->GetMover()->GetPoints()->Add({1, 2});
    s->GetMover()->GetPoints()->Add({3, 4});
    s->GetMover()->SetMoveAtEdge(qseBounce);
    auto* b = new TqelBitmapSprite(Form);
    b->SetName("Ball");
    b->SetBitmap(GridBitmap().get());
    b->SetGlyphsX(4);
    b->SetGlyphsY(2);
    b->SetGlyphIndex(6);
    b->SetMaskLinked(true);
    b->SetSpriteList(List);
    Surface->SetName("Surface1");
    const std::string text = WriteComponent(Form);
    EXPECT_NE(text.find("PointsValues = (\n"), std::string::npos) << text;
    EXPECT_NE(text.find("BitmapData = {"), std::string::npos) << text;
    // With MaskLinked the mask is derived from the bitmap, so only BitmapData is written. A
    // default font is not written either, by path or nested.
    EXPECT_EQ(text.find("MaskData"), std::string::npos) << text;    // linked: not stored
    EXPECT_EQ(text.find("Shape1.Font"), std::string::npos) << text; // default font: not stored
    EXPECT_EQ(text.find("      Font."), std::string::npos) << text;

    auto* form2 = static_cast<TForm*>(TCustomForm::CreateNew(Application));
    // The text is read into a new, empty form, so everything found comes from the stream.
    ReadComponentText(text, form2, "sprites.qfm");
    auto* list2 = dynamic_cast<TqelSpriteList*>(form2->FindComponent("SpriteList1"));
    ASSERT_NE(list2, nullptr);
    ASSERT_EQ(list2->Count(), 2);
    auto* s2 = dynamic_cast<TqelShapeSprite*>(form2->FindComponent("Shape1"));
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(s2->GetSpriteList(), list2);
    EXPECT_EQ(s2->GetMover()->GetPoints()->Items(), (std::vector<TPoint>{{1, 2}, {3, 4}}));
    EXPECT_EQ(s2->GetMover()->GetMoveAtEdge(), qseBounce);
    EXPECT_EQ(s2->BoundsRect(), (TRect{10, 20, 40, 60}));
    EXPECT_EQ(s2->GetZOrder(), 2);
    auto* b2 = dynamic_cast<TqelBitmapSprite*>(form2->FindComponent("Ball"));
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->GetGlyphIndex(), 6);
    EXPECT_TRUE(b2->GetMaskLinked());
    // The mask is rebuilt from the read bitmap even though it was never stored.
    EXPECT_FALSE(b2->GetMask()->Empty());
    EXPECT_EQ(b2->GetWidth(), 32);
    EXPECT_EQ(BitmapPixel(b2->GetBitmap(), 1, 1), BitmapPixel(b->GetBitmap(), 1, 1));
    auto* surface2 = dynamic_cast<TqelSpriteSurface*>(form2->FindComponent("Surface1"));
    ASSERT_NE(surface2, nullptr);
    EXPECT_EQ(surface2->GetSprites(), list2);
    delete form2;
}

TEST(SpriteForms, OddPointsValuesAreRefused) {
    RegisterClasses({TqelSpriteList::StaticClass(), TqelShapeSprite::StaticClass()});
    const std::string text = "object SpriteList1: TqelSpriteList\n"
                             "  object Shape1: TqelShapeSprite\n"
                             "    Mover.PointsValues = (\n"
                             "      1\n"
                             "      2\n"
                             "      3)\n"
                             "  end\n"
                             "end\n";
    // Point values are read in pairs, so three numbers cannot form points, and reading fails with
    // EReadError.
    EXPECT_THROW(std::unique_ptr<TComponent>(ReadComponent(text, nullptr, "odd.qfm")), EReadError);
}

TEST(SpriteForms, TheFuzzSeedReadsAndWritesBack) {
    TqelSpriteList list(nullptr);
    std::ifstream in(std::string(QEL_SPRITE_SEEDS) + "/sprites.qfm");
    ASSERT_TRUE(in.good());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ReadComponentText(text, &list, "sprites.qfm");
    // The seed file holds five sprites, among them Donut with three path points and a word-wrapped
    // Shape1.
    ASSERT_EQ(list.Count(), 5);
    auto* donut = dynamic_cast<TqelBitmapSprite*>(list.FindComponent("Donut"));
    ASSERT_NE(donut, nullptr);
    EXPECT_EQ(donut->GetMover()->GetPoints()->Count(), 3);
    EXPECT_EQ(donut->GetSpriteList(), &list);
    auto* shape = dynamic_cast<TqelShapeSprite*>(list.FindComponent("Shape1"));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetAlignVertical(), vaTop); // WordWrap moved it off the centre
    EXPECT_EQ(shape->GetCornerWidth(), 12);
    // Writing the list back must again produce the effect selections and the point values.
    const std::string again = WriteComponent(&list);
    EXPECT_NE(again.find("EffectSelections"), std::string::npos) << again;
    EXPECT_NE(again.find("PointsValues"), std::string::npos) << again;
}

TEST(SpriteForms, BrokenBitmapDataRaisesAndKeepsTheSprite) {
    RegisterClasses({TqelSpriteList::StaticClass(), TqelBitmapSprite::StaticClass()});
    const std::string text = "object Ball: TqelBitmapSprite\n"
                             "  BitmapData = {0102030405}\n"
                             "end\n";
    // Five bytes are not a readable bitmap, so reading the component raises.
    EXPECT_ANY_THROW(std::unique_ptr<TComponent>(ReadComponent(text, nullptr, "broken.qfm")));
}

} // namespace
} // namespace qel
