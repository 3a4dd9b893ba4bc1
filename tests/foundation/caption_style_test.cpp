/*
 * Checks how the caption and border style objects turn an effect plus an offset or width into a
 * margin, keep the width at 1 or more, signal OnChange only when a value really changes, and copy
 * every setting with Assign. The margin tests use tables of effect, size and expected margin that
 * pin each effect's rule by example.
 */
#include <gtest/gtest.h>

#include "foundation/caption_style.h"

namespace qel {
namespace {

struct ChangeCounter : TObject {
    int Count = 0;
    void Changed(TObject*) { ++Count; }
};

TEST(CaptionStyleTest, MarginFollowsEffectAndOffset) {
    struct Case {
        TqelCaptionEffect Effect;
        int Offset, Margin;
    } cases[] = {{ceNormal, 3, 0},       {ceRaised, 3, 6},         {ceLowered, 1, 2},
                 {ceEmbossRaised, 2, 4}, {ceEmbossLowered, 5, 10}, {ceShadowed, 3, 3}};
    // For example ceRaised with offset 3 gives 6, ceShadowed with offset 3 gives 3, and ceNormal
    // gives 0 whatever the offset.
    for (const Case& c : cases) {
        TqelCaptionStyle s;
        s.SetOffset(c.Offset);
        s.SetEffect(c.Effect);
        EXPECT_EQ(s.GetMargin(), c.Margin) << static_cast<int>(c.Effect);
        // The other order computes the same margin.
        TqelCaptionStyle t;
        t.SetEffect(c.Effect);
        t.SetOffset(c.Offset);
        EXPECT_EQ(t.GetMargin(), c.Margin) << static_cast<int>(c.Effect);
    }
}

TEST(BorderStyleTest, MarginFollowsEffectAndWidth) {
    struct Case {
        TqelBorderEffect Effect;
        int Width, Margin;
    } cases[] = {{beNone, 4, 0},    {beLine, 1, 1},        {beLine, 4, 3},        {beRaised, 3, 2},
                 {beLowered, 5, 3}, {beFrameRaised, 1, 3}, {beFrameLowered, 3, 7}};
    // beLine gives 1 at width 1 but 3 at width 4, and beFrameRaised gives 3 at width 1, so each
    // effect scales the width its own way; beNone gives 0.
    for (const Case& c : cases) {
        TqelBorderStyle s;
        s.SetEffect(c.Effect);
        s.SetWidth(c.Width);
        EXPECT_EQ(s.GetMargin(), c.Margin) << static_cast<int>(c.Effect) << " w" << c.Width;
    }
    TqelBorderStyle s;
    s.SetWidth(0);
    EXPECT_EQ(s.GetWidth(), 1) << "a width below 1 is taken as 1";
    s.SetWidth(-7);
    EXPECT_EQ(s.GetWidth(), 1);
}

TEST(CaptionStyleTest, ChangesNotifyOnceAndAssignCopiesTheMargin) {
    ChangeCounter counter;
    TqelCaptionStyle s;
    s.SetOnChange(TNotifyEvent(&counter, &ChangeCounter::Changed));
    // The count reaches 4, not 6: the repeated ceRaised and clBlack set values already held, and
    // such calls do not notify.
    s.SetEffect(ceRaised);
    s.SetEffect(ceRaised);
    s.SetOffset(2);
    s.SetColorHighlight(clYellow);
    s.SetColorShadow(clBlack);
    s.SetColorShadow(clBlack);
    EXPECT_EQ(counter.Count, 4);

    TqelCaptionStyle copy;
    ChangeCounter copied;
    copy.SetOnChange(TNotifyEvent(&copied, &ChangeCounter::Changed));
    // Assign raises the target's OnChange once for the whole copy, and the copied ceRaised with
    // offset 2 gives margin 4.
    copy.Assign(&s);
    EXPECT_EQ(copied.Count, 1);
    EXPECT_EQ(copy.GetEffect(), ceRaised);
    EXPECT_EQ(copy.GetOffset(), 2);
    EXPECT_EQ(copy.GetMargin(), 4);
    EXPECT_EQ(copy.GetColorHighlight(), clYellow);
    EXPECT_EQ(copy.GetColorShadow(), clBlack);
}

TEST(BorderStyleTest, ChangesNotifyAndAssignCopies) {
    ChangeCounter counter;
    TqelBorderStyle s;
    s.SetOnChange(TNotifyEvent(&counter, &ChangeCounter::Changed));
    s.SetEffect(beFrameRaised);
    s.SetWidth(2);
    // The repeated width 2 is silent, leaving 3 notifications; beFrameRaised with width 2 gives
    // margin 5 on the copy.
    s.SetWidth(2);
    s.SetColorHighlight(clRed);
    EXPECT_EQ(counter.Count, 3);
    TqelBorderStyle copy;
    copy.Assign(&s);
    EXPECT_EQ(copy.GetEffect(), beFrameRaised);
    EXPECT_EQ(copy.GetWidth(), 2);
    EXPECT_EQ(copy.GetMargin(), 5);
    EXPECT_EQ(copy.GetColorHighlight(), clRed);
}

} // namespace
} // namespace qel
