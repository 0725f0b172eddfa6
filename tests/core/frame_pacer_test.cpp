#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/AutoQuality.h"
#include "core/FramePacer.h"

namespace {

using quill::AutoQuality;
using quill::FramePacer;
using quill::SceneCost;

// Which of `ticks` display-link ticks at exact multiples of 1/hz draw a frame.
std::vector<int> drawnTicks(int hz, int target, int ticks) {
    FramePacer pacer(target);
    std::vector<int> drawn;
    for (int i = 0; i < ticks; ++i) {
        if (pacer.shouldRender(i / double(hz), 1.0 / hz)) drawn.push_back(i);
    }
    return drawn;
}

TEST(FramePacer, DrawsTheExpectedTicksForEachRateAndRefresh) {
    // Every drawn tick is one or two ticks' worth of the frame interval after the one before
    // (hz / target rounded down or up): no catching up, no skipped frames. Where the interval is
    // a whole number of ticks that fixes the sequence; at 24 on 60 Hz frames fall due exactly on
    // half ticks, so only the opening is pinned down.
    struct Case {
        int hz, target;
        std::vector<int> opening;
        std::size_t framesIn120;
    };
    const Case cases[] = {
        {60, 60, {0, 1, 2, 3}, 120}, {60, 30, {0, 2, 4, 6}, 60}, {60, 24, {0, 2, 5, 7, 10, 12}, 48},
        {60, 15, {0, 4, 8, 12}, 30}, {120, 30, {0, 4, 8}, 30},   {120, 24, {0, 5, 10}, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz, target " << c.target);
        const std::vector<int> drawn = drawnTicks(c.hz, c.target, 120);
        EXPECT_EQ(drawn.size(), c.framesIn120);
        ASSERT_GE(drawn.size(), c.opening.size());
        EXPECT_EQ(std::vector<int>(drawn.begin(), drawn.begin() + long(c.opening.size())),
                  c.opening);
        for (std::size_t k = 1; k < drawn.size(); ++k) {
            const int gap = drawn[k] - drawn[k - 1];
            EXPECT_TRUE(gap == c.hz / c.target || gap == (c.hz + c.target - 1) / c.target)
                << "at tick " << drawn[k];
        }
    }
}

TEST(FramePacer, RestartsAfterAStallInsteadOfCatchingUp) {
    FramePacer pacer(30);
    const double tick = 1.0 / 60;
    EXPECT_TRUE(pacer.shouldRender(0.0, tick));
    EXPECT_TRUE(pacer.shouldRender(0.2, tick));
    EXPECT_EQ(pacer.nextDue(), 0.2 + 1.0 / 30);
    EXPECT_FALSE(pacer.shouldRender(0.2 + 1.0 / 60, tick));
    EXPECT_TRUE(pacer.shouldRender(0.2 + 2.0 / 60, tick));
}

TEST(FramePacer, NewTargetsAndResetsDrawAtOnceAndTheSameTargetKeepsTheSchedule) {
    const double tick = 1.0 / 60;
    FramePacer pacer(30);
    ASSERT_TRUE(pacer.shouldRender(0.0, tick));
    pacer.setTarget(30);
    EXPECT_EQ(pacer.nextDue(), 1.0 / 30);
    EXPECT_FALSE(pacer.shouldRender(tick, tick));

    pacer.setTarget(24);
    EXPECT_EQ(pacer.nextDue(), std::nullopt);
    EXPECT_TRUE(pacer.shouldRender(2 * tick, tick));
    EXPECT_FALSE(pacer.shouldRender(3 * tick, tick));

    pacer.reset();
    EXPECT_TRUE(pacer.shouldRender(4 * tick, tick));

    // Targets below one frame a second are one frame a second.
    for (int bad : {0, -5}) {
        FramePacer slow(bad);
        EXPECT_EQ(slow.targetFPS(), 1);
        slow.setTarget(bad - 1);
        EXPECT_EQ(slow.targetFPS(), 1);
    }
}

TEST(AutoQuality, StartsOnlyBigOverBudgetDisplaysAtHalf) {
    const SceneCost koi(0.09, 1.89);
    const std::int64_t fiveK = 5120 * 2880;  // 14,745,600
    EXPECT_NEAR(AutoQuality::predictedPercent(koi, fiveK, 30), 138.4, 0.05);
    EXPECT_EQ(AutoQuality(koi, fiveK, 30).scale(), 0.5f);
    EXPECT_EQ(AutoQuality(koi, 3840 * 1440, 30).scale(), 1.0f);  // 5,529,600: never scaled
    EXPECT_EQ(AutoQuality::initialScale(koi, AutoQuality::bigPanelPixels, 60), 1.0f);
    EXPECT_EQ(AutoQuality::initialScale(koi, AutoQuality::bigPanelPixels + 1, 60), 0.5f);
    // Over the size limit but within budget.
    EXPECT_EQ(AutoQuality::initialScale(SceneCost(0.01, 0.1), fiveK, 30), 1.0f);
}

TEST(AutoQuality, DropsOnlyAfterEightSecondsOfUnbrokenOverload) {
    const SceneCost cheap(0.01, 0.1);  // 7.3 percent predicted on 5K: starts at full
    const std::int64_t fiveK = 5120 * 2880;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Step {
        double percent, at;
        float scale;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::optional<double> overSinceAfter;
    };
    const Case cases[] = {
        {"steady overload",
         {{20, 0, 1}, {20, 2, 1}, {20, 4, 1}, {20, 6, 1}, {20, 8, 0.5f}},
         std::nullopt},
        {"one measurement under budget restarts the wait",
         {{20, 0, 1}, {20, 2, 1}, {20, 4, 1}, {10, 6, 1}, {20, 8, 1}},
         8.0},
        {"exactly the budget is not over it", {{20, 0, 1}, {15, 4, 1}, {20, 8, 1}}, 8.0},
        // A measurement that is not a number is not above the budget: it restarts the wait too.
        {"not a number", {{20, 0, 1}, {nan, 4, 1}, {20, 8, 1}, {nan, 20, 1}}, std::nullopt},
        {"after the drop everything stays half",
         {{20, 0, 1}, {20, 8, 0.5f}, {5, 9, 0.5f}, {90, 30, 0.5f}, {nan, 40, 0.5f}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        AutoQuality quality(cheap, fiveK, 30);
        ASSERT_EQ(quality.scale(), 1.0f);
        for (const Step& s : c.steps) {
            EXPECT_EQ(quality.observe(s.percent, s.at), s.scale) << c.name << " at " << s.at;
        }
        EXPECT_EQ(quality.overSince(), c.overSinceAfter) << c.name;
    }

    // Small displays never drop; a display that started at half stays there.
    AutoQuality small(cheap, 1920 * 1080, 30);
    AutoQuality startedHalf(SceneCost(0.09, 1.89), fiveK, 30);
    for (double t = 0; t <= 20; t += 2) {
        EXPECT_EQ(small.observe(99, t), 1.0f);
        EXPECT_EQ(startedHalf.observe(1, t), 0.5f);
    }
    EXPECT_EQ(small.overSince(), std::nullopt);
}

}  // namespace
