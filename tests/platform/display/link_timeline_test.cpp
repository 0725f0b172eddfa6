// The display link's schedule on synthetic timelines: ticks report the grid time they were meant
// for, early firings wait, a stall restarts the grid instead of bursting, and rate changes apply
// from the next tick.

#include <gtest/gtest.h>

#include "platform/display/LinkTimeline.h"

namespace quill {
namespace {

TEST(LinkTimeline, TicksReportTheirGridTimeDespiteJitter) {
    LinkTimeline t(30);
    EXPECT_FALSE(t.fire(0));  // stopped
    t.start(10);
    EXPECT_NEAR(*t.delay(10), 1.0 / 30, 1e-12);
    EXPECT_FALSE(t.fire(10.02));  // early by more than the tolerance
    // Late by a few milliseconds: the time stamp is still the grid's.
    const double fired[] = {10.0 + 1.0 / 30 + 0.004, 10.0 + 2.0 / 30 + 0.0007,
                            10.0 + 3.0 / 30 - 0.0005};
    for (int i = 0; i < 3; ++i) {
        auto target = t.fire(fired[i]);
        ASSERT_TRUE(target) << i;
        EXPECT_NEAR(*target, 10.0 + (i + 1) / 30.0, 1e-9);
    }
}

TEST(LinkTimeline, AStallRestartsTheGridAndRateChangesTakeTheNextTick) {
    LinkTimeline t(30);
    t.start(0);
    ASSERT_TRUE(t.fire(1.0 / 30));
    // Half a second late: one tick reports the missed grid time, the next is a period after now.
    auto late = t.fire(0.55);
    ASSERT_TRUE(late);
    EXPECT_NEAR(*late, 2.0 / 30, 1e-9);
    EXPECT_NEAR(*t.nextTarget(), 0.55 + 1.0 / 30, 1e-9);

    t.setRate(15);
    ASSERT_TRUE(t.fire(0.55 + 1.0 / 30));
    EXPECT_NEAR(*t.nextTarget(), 0.55 + 1.0 / 30 + 1.0 / 15, 1e-9);

    t.setRate(0);  // below 1: one tick a second
    EXPECT_EQ(t.period(), 1.0);
    t.stop();
    EXPECT_FALSE(t.delay(1));
    EXPECT_FALSE(t.running());
}

}  // namespace
}  // namespace quill
