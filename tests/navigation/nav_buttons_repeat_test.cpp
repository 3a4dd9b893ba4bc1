// Holding a repeating navigation button on the manual clock: when it steps, how many records per step,
// and what ends the repeat.
#include <vector>

#include "tests/navigation/nav_buttons_fixture.h"

namespace qel {
namespace {

class NavRepeatTest : public test::NavButtonsTest {
protected:
    void SetUp() override {
        NavButtonsTest::SetUp();
        Db->Execute("CREATE TABLE many (Id INTEGER NOT NULL PRIMARY KEY)");
        Db->Execute("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000) "
                    "INSERT INTO many SELECT x FROM c");
        Table = NewTable("many");
        Source->SetDataSet(Table);
        Table->Open();
        ProcessMessages();
    }
    // Runs the manual clock to `ms` after the press, a millisecond at a time, so that every timer
    // message is delivered on time.
    void RunTo(int ms) {
        while (FElapsed < ms) {
            AdvanceClock(1);
            ++FElapsed;
            Application->ProcessMessages();
        }
    }
    void Press(TControl* b) {
        MouseDown(b, 5, 5);
        FElapsed = 0;
    }
    int RecNo() const { return Table->GetRecNo(); }

    TTable* Table = nullptr;
    int FElapsed = 0;
};

struct Point {
    int Ms;
    int RecNo;
    unsigned Interval; // the timer's interval after that moment (0: not checked)
};

struct ScheduleCase {
    const char* Name;
    bool Accelerate;
    uint16_t Repeatpause;
    std::vector<Point> Points;
    int AfterRelease;
};

TEST_F(NavRepeatTest, RepeatScheduleOnTheManualClock) {
    const ScheduleCase cases[] = {
        // 200 ms, then every 50 ms; one record per tick, two after the fourth tick, three after the
        // eighth.
        {"defaults",
         true,
         50,
         {{199, 1, 200},
          {200, 2, 50},
          {250, 3, 50},
          {300, 4, 50},
          {350, 5, 50},
          {400, 7, 50},
          {450, 9, 50},
          {550, 13, 50},
          {600, 16, 50},
          {649, 16, 50},
          {650, 19, 50}},
         20},
        // Without acceleration every Repeatpause, one record a tick, however long.
        {"accelerate off, pause 30",
         false,
         30,
         {{200, 2, 30}, {229, 2, 30}, {230, 3, 30}, {320, 6, 30}, {470, 11, 30}, {800, 22, 30}},
         23},
        // A pause below 50 is raised to 50 when accelerating.
        {"accelerate on, pause 30", true, 30, {{200, 2, 50}, {249, 2, 50}, {250, 3, 50}}, 4},
        // Every fourth tick three quarters of the pause (integer division), never below 50; then one
        // record more per tick.
        {"accelerate on, pause 100",
         true,
         100,
         {{200, 2, 100},
          {300, 3, 100},
          {500, 5, 75},
          {574, 5, 75},
          {575, 6, 75},
          {800, 9, 56},
          {1024, 13, 50},
          {1224, 17, 50},
          {1273, 17, 50},
          {1274, 19, 50}},
         20},
    };
    for (const ScheduleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Table->First();
        Next->SetAccelerate(c.Accelerate);
        Next->SetRepeatpause(c.Repeatpause);
        Press(Next);
        for (const Point& p : c.Points) {
            RunTo(p.Ms);
            EXPECT_EQ(RecNo(), p.RecNo) << p.Ms;
            ASSERT_NE(Next->RepeatTimer(), nullptr);
            EXPECT_EQ(Next->RepeatTimer()->GetInterval(), p.Interval) << p.Ms;
        }
        MouseUp(Next, 5, 5);
        EXPECT_EQ(RecNo(), c.AfterRelease);
        EXPECT_FALSE(Next->RepeatTimer()->GetEnabled());
        RunTo(FElapsed + 500);
        EXPECT_EQ(RecNo(), c.AfterRelease);
    }
}

TEST_F(NavRepeatTest, TheJumpButtonsRepeatByMoveBy) {
    JumpFwd->SetMoveBy(7);
    Press(JumpFwd);
    RunTo(300);
    // Ticks at 200 and 250 and 300, plus the release.
    MouseUp(JumpFwd, 5, 5);
    EXPECT_EQ(RecNo(), 1 + 4 * 7);
    Press(JumpBack);
    RunTo(200);
    MouseUp(JumpBack, 5, 5);
    EXPECT_EQ(RecNo(), 1 + 4 * 7 - 2 * 10);
}

TEST_F(NavRepeatTest, ACancellingBeforeClickStopsEveryStep) {
    int asked = 0, clicked = 0;
    Next->SetBeforeClick([&](TObject*, bool& cancel) {
        ++asked;
        cancel = true;
    });
    Next->SetOnClick([&](TObject*) { ++clicked; });
    Press(Next);
    RunTo(600);
    MouseUp(Next, 5, 5);
    // Asked before every step the repeat would make (1+1+1+1+2+2+2+2+3 over nine ticks) and on release.
    EXPECT_EQ(asked, 16);
    EXPECT_EQ(clicked, 0);
    EXPECT_EQ(RecNo(), 1);
    // Allowed again: the steps and the click happen.
    Next->SetBeforeClick({});
    Press(Next);
    RunTo(250);
    MouseUp(Next, 5, 5);
    EXPECT_EQ(RecNo(), 4);
    EXPECT_EQ(clicked, 3);
}

TEST_F(NavRepeatTest, WhatEndsTheRepeat) {
    // Dragged off the button: the next tick ends the repeat for good, even when the mouse comes back.
    Press(Next);
    RunTo(250);
    EXPECT_EQ(RecNo(), 3);
    MouseMoveTo(Next, 5, 80);
    RunTo(300);
    EXPECT_EQ(RecNo(), 3);
    EXPECT_FALSE(Next->RepeatTimer()->GetEnabled());
    MouseMoveTo(Next, 5, 5);
    RunTo(600);
    EXPECT_EQ(RecNo(), 3);
    MouseUp(Next, 5, 5);
    EXPECT_EQ(RecNo(), 4);

    // The capture taken away: the same.
    Press(Next);
    RunTo(200);
    EXPECT_EQ(RecNo(), 5);
    SetCaptureControl(nullptr);
    RunTo(400);
    EXPECT_EQ(RecNo(), 5);
    EXPECT_FALSE(Next->RepeatTimer()->GetEnabled());
    MouseUp(Next, 5, 5);

    // RepeatEnabled off: only the click of the release.
    const int before = RecNo();
    Prev->SetRepeatEnabled(false);
    Press(Prev);
    RunTo(1000);
    MouseUp(Prev, 5, 5);
    EXPECT_EQ(RecNo(), before - 1);
    EXPECT_EQ(Prev->RepeatTimer(), nullptr);
}

TEST_F(NavRepeatTest, HeldToTheEndTheButtonDisablesAndStops) {
    Table->MoveBy(1990); // record 1991 of 2000
    Press(Next);
    RunTo(1000);
    EXPECT_TRUE(Table->Eof());
    EXPECT_FALSE(Next->GetEnabled());
    EXPECT_FALSE(Next->RepeatTimer()->GetEnabled());
    MouseUp(Next, 5, 5);
    EXPECT_EQ(Table->FieldByName("Id")->AsInteger(), 2000);
}

} // namespace
} // namespace qel
