/*
 * Tests the rain on one pane of glass, `RainGlass`, through its public steps. The aspect is raised
 * to at least 0.2, and the arrival rate is capped at full rain and scaled by the aspect. Steps are
 * clamped to 0.1 s, and steps that are not positive do nothing. Drops from radius 0.0145 slide and
 * wipe strokes, and droplets below 0.0012 dry away. Merges come on every second step, and
 * over-limit drops are evicted. Settling runs whole 1/15 s steps, and strokes are handed over
 * once. Most checks build hand-placed drops with rain off (intensity 0), so only the rules under
 * test move them.
 */
#include "scenes/rainywindow/RainGlass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quill {
namespace {

// A resting drop: too small to slide, too big to dry away.
RainDrop resting(float x, float y, float radius = 0.006f, float seed = 0.5f) {
    // Radius 0.006 lies between the drying limit (0.0012) and the sliding radius (0.0145) found in
    // the tests below.
    return {{x, y}, radius, seed};
}

// `count` resting drops on a grid, far enough apart that none merge.
std::vector<RainDrop> restingGrid(std::size_t count, float radius) {
    std::vector<RainDrop> drops;
    // Thirty drops to a row at 0.05 spacing, far beyond the merge reach (0.0098 for two 0.006
    // drops). Up to 462 drops fit within x ≤ 1.47 and y ≤ 0.77 on a 1.6 pane.
    for (std::size_t i = 0; i < count; ++i)
        drops.push_back(resting(0.02f + 0.05f * static_cast<float>(i % 30),
                                0.02f + 0.05f * static_cast<float>(i / 30), radius));
    return drops;
}

TEST(RainGlass, StartsEmptyWithTheAspectRaisedToItsLeast) {
    struct Case {
        float aspect, expected;
    };
    for (const Case c :
         {Case{1.7777778f, 1.7777778f}, Case{0.2f, 0.2f}, Case{0.1f, 0.2f}, Case{-3.0f, 0.2f}}) {
        const RainGlass glass(c.aspect, 1.5f, 7);
        // Aspects below 0.2, negative ones included, become 0.2, and the generator starts with the
        // seed as its state.
        EXPECT_EQ(glass.aspect(), c.expected) << c.aspect;
        EXPECT_EQ(glass.intensity, 1.5f);
        EXPECT_TRUE(glass.drops.empty());
        EXPECT_TRUE(glass.strokes().empty());
        EXPECT_EQ(glass.time(), 0.0);
        EXPECT_EQ(glass.stepCount(), 0u);
        EXPECT_EQ(glass.rng().state, 7u);
    }
}

TEST(RainGlass, ArrivalRateGrowsWithRainUpToFullRain) {
    struct Case {
        float intensity, aspect, rate;
    };
    // Zero, negative and NaN rain bring nothing, and intensities above 1 rate as 1. The rate
    // doubles with the aspect, but half rain gives 107 per unit of aspect, well under half of 307.
    for (const Case c : {Case{0, 1, 0}, Case{-0.5f, 1, 0}, Case{NAN, 1, 0}, Case{1, 1, 307},
                         Case{3, 1, 307}, Case{1, 2, 614}, Case{0.5f, 2, 2 * (22 + 27.5f + 57.5f)}})
        EXPECT_FLOAT_EQ(RainGlass::arrivalRate(c.intensity, c.aspect), c.rate)
            << c.intensity << " " << c.aspect;
}

TEST(RainGlass, StepsAreClampedToATenthAndNonPositiveStepsDoNothing) {
    RainGlass glass(1.5f, 0.8f, 11, {resting(0.5f, 0.5f)});
    const RainGlass before = glass;
    for (const float dt : {0.0f, -0.2f, NAN}) {
        glass.step(dt);
        EXPECT_EQ(glass.time(), 0.0);
        EXPECT_EQ(glass.stepCount(), 0u);
        EXPECT_EQ(glass.rng(), before.rng());
        EXPECT_EQ(glass.drops, before.drops);
    }
    // A 0.5 s step counts as 0.1 s: time, step count and the drops' age all advance by 0.1.
    glass.step(0.5f);
    EXPECT_EQ(glass.time(), static_cast<double>(0.1f));
    EXPECT_EQ(glass.stepCount(), 1u);
    EXPECT_FLOAT_EQ(glass.drops[0].age, 0.1f);
}

TEST(RainGlass, WithoutRainNothingArrivesButDropsStillSlideMergeAndDry) {
    RainGlass glass(1.0f, 0, 3,
                    {RainDrop({0.2f, 0.1f}, 0.02f, 0.3f), resting(0.5f, 0.5f, 0.006f),
                     resting(0.508f, 0.5f, 0.004f), resting(0.8f, 0.8f, 0.0025f)});
    for (int i = 0; i < 20; ++i) glass.step(0.1f);
    // With intensity 0 no fractional arrivals build up.
    EXPECT_EQ(glass.spawnCarry(), 0.0f);
    // The slider ran down and left droplets behind it; the two resting neighbours became one.
    EXPECT_GT(glass.drops[0].position.y, 0.15f);
    // Merging adds areas: sqrt(0.006² + 0.004²) ≈ 0.0072. The centres are 0.008 apart, inside the
    // reach of 0.82 × 0.01 = 0.0082.
    EXPECT_EQ(glass.drops[1].radius, std::sqrt(0.006f * 0.006f + 0.004f * 0.004f));
    // Drying takes 1.2e-5 of radius per second; 20 steps of 0.1 s make 2 s, so 0.0025 − 2.4e-5.
    EXPECT_FLOAT_EQ(glass.drops[2].radius, 0.0025f - 2.0f * 1.2e-5f * 1.0f);
    EXPECT_GT(glass.drops.size(), 3u);
    // Drops past index 2 are droplets shed by the slider, appended at the end and resting.
    for (std::size_t i = 3; i < glass.drops.size(); ++i) EXPECT_EQ(glass.drops[i].speed, 0.0f);
}

TEST(RainGlass, OnlyDropsFromTheSlideRadiusOnSlide) {
    struct Case {
        float radius;
        bool slides;
    };
    // The sliding threshold lies between 0.0144 and 0.0145.
    for (const Case c :
         {Case{0.0145f, true}, Case{0.02f, true}, Case{0.0144f, false}, Case{0.0032f, false}}) {
        RainGlass glass(1.0f, 0, 5, {RainDrop({0.5f, 0.2f}, c.radius, 0.4f)});
        glass.step(0.1f);
        const RainDrop& d = glass.drops[0];
        EXPECT_EQ(d.speed > 0, c.slides) << c.radius;
        EXPECT_EQ(d.position.y > 0.2f, c.slides) << c.radius;
        EXPECT_EQ(glass.strokes().size(), c.slides ? 1u : 0u) << c.radius;
        EXPECT_EQ(d.radius, c.radius)
            << "neither slides far enough to shed nor is small enough to dry";
    }
}

TEST(RainGlass, TinyDropletsDryAwayAtAFixedRateUntilTheyVanish) {
    RainGlass glass(1.0f, 0, 5, {resting(0.5f, 0.5f, 0.00125f)});
    int steps = 0;
    float last = 0.00125f;
    while (!glass.drops.empty() && steps < 100) {
        last = glass.drops[0].radius;
        glass.step(0.1f);
        ++steps;
        if (!glass.drops.empty()) {
            // Each 0.1 s step removes 1.2e-6 from the radius.
            EXPECT_NEAR(glass.drops[0].radius, last - 1.2e-6f, 1e-9f);
        }
    }
    // 0.05e-3 of radius at 1.2e-6 per step: gone on the 42nd step, once below 0.0012.
    EXPECT_EQ(steps, 42);
    // The drop goes once one more step would take its radius below `minRadius`.
    EXPECT_LT(last - 1.2e-6f, RainGlass::minRadius + 1e-9f);
}

// A sliding drop cuts a continuous stroke down the mist and now and then leaves a droplet just
// above itself, giving it part of its area.
TEST(RainGlass, SlidingDropsWipeTheirPathAndShedDropletsKeepingTheArea) {
    RainGlass glass(1.0f, 0, 21, {RainDrop({0.5f, 0.05f}, 0.025f, 0.2f, 0.3f)});
    const double area = glass.totalArea();
    std::vector<WipeStroke> strokes;
    // Runs until the slider sheds its first droplet, or for 30 steps at most.
    for (int i = 0; i < 30 && glass.drops.size() == 1; ++i) {
        const RainDrop before = glass.drops[0];
        glass.step(0.1f);
        glass.drainStrokes([&](const std::vector<WipeStroke>& s) {
            strokes.insert(strokes.end(), s.begin(), s.end());
        });
        ASSERT_FALSE(strokes.empty());
        EXPECT_EQ(strokes.back().from, before.position);
        // Each stroke starts where the slider began the step and is 0.95 of its radius then.
        EXPECT_EQ(strokes.back().radius, 0.95f * before.radius);
    }
    ASSERT_EQ(glass.drops.size(), 2u) << "the slider shed one droplet";
    const RainDrop& drop = glass.drops[0];
    const RainDrop& droplet = glass.drops[1];
    EXPECT_EQ(strokes.back().to, drop.position);
    // Strokes chain end to start, so the wiped path has no gaps.
    for (std::size_t i = 1; i < strokes.size(); ++i) EXPECT_EQ(strokes[i].from, strokes[i - 1].to);
    EXPECT_NEAR(glass.totalArea(), area, 1e-9);
    // Areas add, so this rebuilds the slider's radius before shedding. The droplet takes 0.16 to
    // 0.28 of it; the factors allow for float rounding.
    const float shedRadius = std::sqrt(droplet.radius * droplet.radius + drop.radius * drop.radius);
    EXPECT_GE(droplet.radius, 0.16f * shedRadius * 0.9999f);
    EXPECT_LE(droplet.radius, 0.28f * shedRadius * 1.0001f);
    // The droplet sits straight above, 2% beyond touching, and is shifted sideways by at most 0.35
    // of the drop's radius.
    EXPECT_FLOAT_EQ(droplet.position.y, drop.position.y - 1.02f * (droplet.radius + drop.radius));
    EXPECT_LE(std::fabs(droplet.position.x - drop.position.x), 0.35f * drop.radius * 1.0001f);
    EXPECT_EQ(droplet.speed, 0.0f);
    EXPECT_EQ(drop.trailDistance, 0.0f);
}

TEST(RainGlass, AFullPaneGrowsItsDropsByExactlyTheArrivingWater) {
    // The pane already holds its 460 drops, so arriving water must grow existing drops instead of
    // adding new ones.
    RainGlass glass(1.6f, 0.01f, 77, restingGrid(RainGlass::maxDrops, 0.004f));
    SeededRandom draws = glass.rng();
    const double before = glass.totalArea();
    // Only the whole arrivals owed this step are replayed.
    const float owed = 0.1f * RainGlass::arrivalRate(0.01f, 1.6f);
    glass.step(0.1f);
    EXPECT_EQ(glass.drops.size(), RainGlass::maxDrops);

    double arrived = 0;
    // Replays the glass's own draws: one picks the drop, the next gives a radius of 0.0016 +
    // 0.0085 s², from 0.0016 to 0.0101, added as r².
    for (int k = 0; k < static_cast<int>(owed); ++k) {
        draws.next();  // which drop grows
        const float s = draws.nextFloat(0, 1);
        const float r = 0.0016f + 0.0085f * (s * s);
        arrived += static_cast<double>(r) * r;
    }
    ASSERT_GT(arrived, 0);
    EXPECT_NEAR(glass.totalArea() - before, arrived, 1e-9);
}

TEST(RainDrop, AbsorbingKeepsTheAreaTheFasterSpeedTheShorterPauseAndTheBiggerSeed) {
    struct Case {
        RainDrop a, b;
        float seed;
    };
    RainDrop big({0.3f, 0.4f}, 0.02f, 0.9f, 0.2f);
    big.pause = 0.3f;
    big.wobble = 0.5f;
    big.age = 7;
    RainDrop small({0.31f, 0.41f}, 0.01f, 0.1f, 0.05f);
    small.pause = 0.1f;
    small.trailDistance = 0.01f;
    RainDrop twin = big;
    twin.seed = 0.4f;
    for (const Case& c : {Case{big, small, 0.9f}, Case{small, big, 0.9f}, Case{big, twin, 0.9f},
                          Case{twin, big, 0.4f}}) {
        RainDrop merged = c.a;
        merged.absorb(c.b);
        const float wa = c.a.radius * c.a.radius, wb = c.b.radius * c.b.radius;
        EXPECT_FLOAT_EQ(merged.area(), wa + wb);
        // The position is the area-weighted mean of the two centres.
        EXPECT_EQ(merged.position, (c.a.position * wa + c.b.position * wb) / (wa + wb));
        EXPECT_EQ(merged.speed, std::fmax(c.a.speed, c.b.speed));
        EXPECT_EQ(merged.pause, std::fmin(c.a.pause, c.b.pause));
        EXPECT_EQ(merged.seed, c.seed);
        EXPECT_EQ(merged.wobble, c.a.wobble);
        EXPECT_EQ(merged.trailDistance, c.a.trailDistance);
        EXPECT_EQ(merged.age, c.a.age);
    }
}

// Drops merge on every second step, when their centres are closer than 0.82 x their radii's sum;
// the earlier drop takes the later one, and once grown it reaches further.
TEST(RainGlass, MergesEverySecondStepWithinReachAndGrowsOnWithTheMergedDrop) {
    const float reach = 0.82f * (0.006f + 0.004f);
    RainGlass glass(
        1.0f, 0, 9,
        {resting(0.5f, 0.5f), resting(0.5f + reach * 0.99f, 0.5f, 0.004f),  // within reach
         resting(0.2f, 0.5f), resting(0.2f + reach * 1.01f, 0.5f, 0.004f),  // just out of reach
         resting(0.511f, 0.5f, 0.004f),  // within reach of the first only once it has grown
         resting(0.8f, 0.3f)});
    // The first step does no merging; the second step merges.
    glass.step(0.1f);
    ASSERT_EQ(glass.drops.size(), 6u) << "no merge on the first step";
    RainDrop expected = glass.drops[0];
    expected.absorb(glass.drops[1]);
    // Absorbing is applied in list order within one pass, so the grown first drop reaches drop 4
    // in the same pass.
    ASSERT_GE(distance(glass.drops[4].position, glass.drops[0].position), 0.82f * (0.006f + 0.004f))
        << "the third drop is out of the first drop's first reach";
    expected.absorb(glass.drops[4]);
    const std::vector<RainDrop> apart = {glass.drops[2], glass.drops[3], glass.drops[5]};

    glass.step(0.1f);
    ASSERT_EQ(glass.drops.size(), 4u);
    // The second step ages the merged drop by 0.1 as well.
    expected.age += 0.1f;
    EXPECT_EQ(glass.drops[0], expected);
    for (std::size_t i = 0; i < apart.size(); ++i) {
        EXPECT_EQ(glass.drops[i + 1].position, apart[i].position);
        EXPECT_EQ(glass.drops[i + 1].radius, apart[i].radius);
    }
}

TEST(RainGlass, DropsOffTheBottomOrTooSmallLeaveAndTheRestKeepTheirOrder) {
    RainGlass glass(
        1.0f, 0, 4,
        {resting(0.1f, 0.5f), resting(0.2f, 1.03f, 0.006f), resting(0.3f, 1.025f, 0.006f),
         resting(0.4f, 0.5f, 0.0011f), resting(0.5f, 0.5f, 0.007f)});
    // Drop 1's top edge (1.024) is past the limit, which lies between it and drop 2's (1.019);
    // drop 3's radius is below `minRadius`.
    glass.step(0.1f);
    ASSERT_EQ(glass.drops.size(), 3u);
    EXPECT_EQ(glass.drops[0].position.x, 0.1f);
    EXPECT_EQ(glass.drops[1].position.x, 0.3f) << "its top edge is still on the pane";
    EXPECT_EQ(glass.drops[2].position.x, 0.5f);
}

// Over the limit, the smallest resting drop (the first of equals) gives way to the last drop;
// when every drop slides, the first does.
TEST(RainGlass, AnOverfullPaneDropsItsSmallestRestingDropOrItsFirst) {
    // 462 drops, two over the limit. The smallest (7) goes first, then the first of the equal pair
    // (40). The last drops fill the freed slots.
    std::vector<RainDrop> drops = restingGrid(RainGlass::maxDrops + 2, 0.006f);
    drops[100].radius = 0.005f;
    drops[40].radius = 0.005f;
    drops[7].radius = 0.0045f;
    RainGlass glass(1.6f, 0, 8, drops);
    glass.step(0.1f);
    ASSERT_EQ(glass.drops.size(), RainGlass::maxDrops);
    EXPECT_EQ(glass.drops[7].position, drops[461].position);
    EXPECT_EQ(glass.drops[40].position, drops[460].position);
    EXPECT_EQ(glass.drops[100].radius, 0.005f);

    // At radius 0.016 every drop slides, and 461 drops are one over the limit. The first drop
    // gives way to the last, and the positions are compared loosely because all of them move.
    for (RainDrop& d : drops) d.radius = 0.016f;
    RainGlass sliding(1.6f, 0, 8, std::vector<RainDrop>(drops.begin(), drops.end() - 1));
    sliding.step(0.1f);
    ASSERT_EQ(sliding.drops.size(), RainGlass::maxDrops);
    EXPECT_NEAR(sliding.drops[0].position.y, drops[460].position.y, 0.01f);
    EXPECT_NEAR(sliding.drops[0].position.x, drops[460].position.x, 0.01f);
    EXPECT_NEAR(sliding.drops[1].position.x, drops[1].position.x, 0.01f);
}

TEST(RainGlass, SettlingCountsWholeStepsAndKeepsOnlyTheLastStrokes) {
    struct Case {
        double seconds;
        std::uint64_t steps;
    };
    // Steps are 1/15 s and partial steps round up: 0.1 s gives 2 and 0.001 s gives 1; zero and
    // negative times give none.
    for (const Case c : {Case{25, 375}, Case{0.1, 2}, Case{1.0 / 15.0, 1}, Case{0.001, 1},
                         Case{0, 0}, Case{-2, 0}}) {
        RainGlass glass(1.0f, 0.5f, 1);
        glass.settle(c.seconds, 12);
        EXPECT_EQ(glass.stepCount(), c.steps) << c.seconds;
    }

    // Settling 25 s keeping 12 empties the strokes before each of the steps 0...194 (those that
    // start before 13 s), so the strokes of the last 181 of its 375 steps remain.
    RainGlass settled(1.7777778f, 0.6f, 7919);
    settled.settle(25, 12);
    RainGlass stepped(1.7777778f, 0.6f, 7919);
    // The same seed and step size replay the settle exactly.
    for (int i = 0; i < 194; ++i) stepped.step(1.0f / 15.0f);
    stepped.takeStrokes();
    for (int i = 0; i < 181; ++i) stepped.step(1.0f / 15.0f);
    EXPECT_FALSE(settled.strokes().empty());
    EXPECT_EQ(settled.strokes(), stepped.strokes());
    EXPECT_EQ(settled.drops, stepped.drops);
    // 375 float steps of 1/15 s drift slightly from 25, hence the tolerance.
    EXPECT_NEAR(settled.time(), 25.0, 1e-4);
}

TEST(RainGlass, StrokesAreHandedOverOnceAndTheListKeepsItsCapacity) {
    RainGlass glass(1.0f, 0, 2);
    const WipeStroke a{{0.1f, 0.1f}, {0.2f, 0.2f}, 0.035f}, b{{0.2f, 0.2f}, {0.3f, 0.1f}, 0.035f};
    glass.wipe(a);
    glass.wipe(b);
    const std::size_t capacity = glass.strokes().capacity();
    // Taking empties the list but keeps its capacity, so later wipes need not allocate.
    EXPECT_EQ(glass.takeStrokes(), (std::vector<WipeStroke>{a, b}));
    EXPECT_TRUE(glass.strokes().empty());
    EXPECT_EQ(glass.strokes().capacity(), capacity);

    glass.wipe(b);
    int calls = 0;
    // Draining calls back once with the whole list, then clears it.
    glass.drainStrokes([&](const std::vector<WipeStroke>& s) {
        ++calls;
        EXPECT_EQ(s, std::vector<WipeStroke>{b});
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(glass.strokes().empty());
    EXPECT_EQ(glass.strokes().capacity(), capacity);
}

// Rain on an empty pane: the drops it brings stay on the glass and within the birth sizes.
TEST(RainGlass, HeavyRainFillsThePaneToItsLimitWithDropsOnTheGlass) {
    // Full rain on a 1.5 pane arrives at 460.5 drops per second, so 2 s is plenty to reach the
    // limit.
    RainGlass glass(1.5f, 1.0f, 4242);
    std::size_t most = 0;
    for (int i = 0; i < 60; ++i) {
        glass.step(1.0f / 30.0f);
        ASSERT_LE(glass.drops.size(), RainGlass::maxDrops);
        most = std::max(most, glass.drops.size());
        for (const RainDrop& d : glass.drops) {
            ASSERT_GE(d.position.x, 0.0f);
            ASSERT_LE(d.position.x, 1.5f);
            ASSERT_GE(d.radius, RainGlass::minRadius);
            // A drop's top edge stays within 1.02 of the pane's height.
            ASSERT_LE(d.position.y - d.radius, 1.02f);
        }
    }
    EXPECT_EQ(most, RainGlass::maxDrops);
}

}  // namespace
}  // namespace quill
