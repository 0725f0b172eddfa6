#include <cmath>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "core/SeededRandom.h"

namespace {

using quill::SeededRandom;

static_assert(std::uniform_random_bit_generator<SeededRandom>);

// The reference SplitMix64 outputs for seed 0: the state is the seed itself, no warm-up.
TEST(SeededRandom, FollowsTheReferenceSplitMix64Sequence) {
    SeededRandom random(0);
    const std::uint64_t expected[] = {0xE220A8397B1DCDAFull, 0x6E789E6AA1B965F4ull,
                                      0x06C45D188009454Full, 0xF88BB8A8724C81ECull,
                                      0x1B39896A51A8749Bull};
    for (std::uint64_t value : expected) EXPECT_EQ(random.next(), value);
    EXPECT_EQ(random.state, 5 * SeededRandom::increment);

    // The same seed always replays the same stream, and a standard distribution can draw from it.
    SeededRandom a(1234), b(1234);
    std::uniform_int_distribution<int> dice(1, 6);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(dice(a), dice(b));
    EXPECT_EQ(a, b);
}

TEST(SeededRandom, FloatTakesTheTop24BitsOfOneDraw) {
    // First output for seed 0 is 0xE220A8...: u = 0xE220A8 / 2^24 exactly.
    const float u = static_cast<float>(0xE220A8) / 16777216.0f;
    SeededRandom random(0);
    EXPECT_EQ(random.nextFloat(0.0f, 1.0f), u);
    SeededRandom other(0);
    EXPECT_EQ(other.nextFloat(-2.0f, 6.0f), -2.0f + 8.0f * u);

    // An empty range returns its bound and still uses one draw.
    SeededRandom flat(99);
    EXPECT_EQ(flat.nextFloat(3.0f, 3.0f), 3.0f);
    EXPECT_EQ(flat.state, 99 + SeededRandom::increment);

    // Results stay in [a, b): the upper bound is never returned.
    SeededRandom many(7);
    for (int i = 0; i < 100000; ++i) {
        const float v = many.nextFloat(-1.0f, 1.0f);
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
    }
}

TEST(SeededRandom, BallPointsAndDirectionsUseWholeAttemptsOfThreeDraws) {
    int rejectedSomewhere = 0;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        SeededRandom random(seed);
        const quill::float3 p = random.inBall();
        EXPECT_LE(p.x * p.x + p.y * p.y + p.z * p.z, 1.0f);
        int draws = 0;
        for (SeededRandom count(seed); count.state != random.state && draws < 1000; ++draws)
            count.next();
        EXPECT_EQ(draws % 3, 0) << "seed " << seed;
        if (draws > 3) ++rejectedSomewhere;

        // The first attempt's point is the three floats of [-1, 1) in x, y, z order.
        SeededRandom replay(seed);
        const float x = replay.nextFloat(-1.0f, 1.0f), y = replay.nextFloat(-1.0f, 1.0f),
                    z = replay.nextFloat(-1.0f, 1.0f);
        if (draws == 3) {
            EXPECT_EQ(p, quill::float3(x, y, z));
        }

        SeededRandom dir(seed);
        const quill::float3 d = dir.direction();
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.0f, 1e-6f);
    }
    EXPECT_GT(rejectedSomewhere, 0);  // the rejection path ran
}

}  // namespace
