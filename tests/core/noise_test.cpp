/*
 * Tests Noise, a seeded lattice value noise. latticeHash mixes integer coordinates with a seed,
 * corner scales the low 24 bits of that hash into the range 0 to 1, and value blends the
 * surrounding corners with smoothstep weights. fbm sums octaves of value, each mapped to the range
 * -1 to 1, and divides by the total amplitude. The checks pin reference hashes and continuity
 * across cell borders, including below zero. They also cover the two-dimensional form, the octave
 * weights and seeds, and inputs that are huge or not finite.
 */
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "core/Noise.h"

namespace {

using quill::float3;
using quill::Noise;

TEST(Noise, LatticeHashesMatchTheReferenceValues) {
    struct Case {
        std::uint32_t seed;
        std::int32_t a, b, c;
        std::uint32_t hash;
        float value;
    };
    const Case cases[] = {
        {0, 1, 0, 0, 0xE9E294B5u, 0.88508f},  {0, 0, 1, 0, 0xB0354BB3u, 0.20818f},
        {0, 0, 0, 1, 0xEEB450E3u, 0.70435f},  {1, 0, 0, 0, 0x54B7EB53u, 0.71843f},
        {0, -1, 0, 0, 0xDC186D11u, 0.09541f}, {0, 0, 0, 0, 0u, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "seed " << c.seed << " at " << c.a << "," << c.b << "," << c.c);
        EXPECT_EQ(Noise::latticeHash(c.a, c.b, c.c, c.seed), c.hash);
        // The low 24 bits are divided by 2^24 − 1, so a hash whose low bits are all ones gives
        // exactly 1.
        EXPECT_EQ(Noise::corner(c.a, c.b, c.c, c.seed),
                  static_cast<float>(c.hash & 0xFFFFFF) / 16777215.0f);
        EXPECT_NEAR(Noise::corner(c.a, c.b, c.c, c.seed), c.value, 1e-5f);
        // On a lattice point the noise is that point's value.
        EXPECT_EQ(Noise::value(float3(float(c.a), float(c.b), float(c.c)), c.seed),
                  Noise::corner(c.a, c.b, c.c, c.seed));
    }
    // At the origin with seed 0 the hash is 0, so the value is exactly 0.
    EXPECT_EQ(Noise::value(float3(0, 0, 0), 0), 0.0f);
}

TEST(Noise, BlendsCornersSmoothlyAcrossCellsOnBothSidesOfZero) {
    // Within [0, 1], and continuous where cells meet (also below zero, where floor and
    // truncation differ).
    for (float edge : {-3.0f, -1.0f, 0.0f, 1.0f, 5.0f}) {
        for (float other : {0.25f, 0.7f, -1.6f}) {
            const float eps = 1e-3f;
            for (int axis = 0; axis < 3; ++axis) {
                float3 below(other, other, other), above(other, other, other);
                // Only one axis crosses the border, which checks each axis's blending on its own.
                below[axis] = edge - eps;
                above[axis] = edge + eps;
                const float vb = Noise::value(below, 3), va = Noise::value(above, 3);
                EXPECT_NEAR(vb, va, 1e-4f) << "edge " << edge << " axis " << axis;
                EXPECT_GE(vb, 0.0f);
                EXPECT_LE(vb, 1.0f);
            }
        }
    }
    // Halfway along x between two lattice points the smoothstep weight is 1/2.
    EXPECT_FLOAT_EQ(Noise::value(float3(0.5f, 0, 0), 0),
                    (Noise::corner(0, 0, 0, 0) + Noise::corner(1, 0, 0, 0)) / 2);
    // -0.5 lies in the cell from -1 to 0, which shows that the cell is found by flooring, not by
    // truncating toward zero.
    EXPECT_FLOAT_EQ(Noise::value(float3(-0.5f, 0, 0), 0),
                    (Noise::corner(-1, 0, 0, 0) + Noise::corner(0, 0, 0, 0)) / 2);
}

TEST(Noise, TwoDimensionalNoiseIsTheMiddleOfTwoZLayers) {
    for (float x : {0.3f, -2.7f, 11.1f}) {
        for (float y : {0.9f, -0.4f}) {
            // The two-dimensional form places y on the third axis and fixes the second at 0.5.
            EXPECT_EQ(Noise::value(x, y, 5), Noise::value(float3(x, 0.5f, y), 5));
            // (x, y) spans the first and third axes: y = 0 and y = 1 layers blend equally.
            const float layers =
                (Noise::value(float3(x, 0, y), 5) + Noise::value(float3(x, 1, y), 5)) / 2;
            EXPECT_NEAR(Noise::value(x, y, 5), layers, 1e-6f);
        }
    }
}

TEST(Noise, FractalSumLayersOctavesWithItsOwnSeedsAndFrequencies) {
    const float3 p(0.37f, -1.21f, 2.5f);
    // One octave has amplitude 0.5, and dividing by that same total leaves just 2v − 1.
    EXPECT_EQ(Noise::fbm(p, 1, 9), 0.5f * (2 * Noise::value(p, 9) - 1) / 0.5f);

    const float3 p2(p.x * 2.03f, p.y * 2.03f, p.z * 2.03f);
    // The second octave scales the point by 2.03, halves the amplitude to 0.25 and uses the next
    // seed; the sum is divided by 0.75.
    const float total =
        0.5f * (2 * Noise::value(p, 9) - 1) + 0.25f * (2 * Noise::value(p2, 10) - 1);
    EXPECT_EQ(Noise::fbm(p, 2, 9), total / 0.75f);

    // The seed wraps for the octaves past the largest seed.
    const float3 q(1.5f, 0.5f, 0.5f);
    // The seed is unsigned, so the next seed after 0xFFFFFFFF is 0.
    EXPECT_EQ(Noise::fbm(q, 2, 0xFFFFFFFFu),
              (0.5f * (2 * Noise::value(q, 0xFFFFFFFFu) - 1) +
               0.25f * (2 * Noise::value(float3(q.x * 2.03f, q.y * 2.03f, q.z * 2.03f), 0) - 1)) /
                  0.75f);

    for (int i = 0; i < 200; ++i) {
        const float v = Noise::fbm(float3(i * 0.173f, i * -0.311f, i * 0.057f), 5, 1);
        // Each octave term lies between -1 and 1 and the sum is divided by the total amplitude, so
        // the result stays in that range.
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
    }
    // With no octaves the total amplitude is 0, and 0 / 0 gives NaN.
    EXPECT_TRUE(std::isnan(Noise::fbm(p, 0, 9)));
}

TEST(Noise, CoordinatesBeyondTheLatticeRangeStayDefined) {
    // 3e9 and 1e30 lie outside the 32-bit integer range of the lattice coordinates, yet the value
    // still lands between 0 and 1.
    for (float far : {3e9f, -3e9f, 1e30f, -1e30f}) {
        const float v = Noise::value(float3(far, 0.5f, far), 0);
        EXPECT_GE(v, 0.0f) << far;
        EXPECT_LE(v, 1.0f) << far;
    }
    // Infinite or NaN coordinates give NaN rather than a value in range.
    EXPECT_TRUE(std::isnan(Noise::value(float3(INFINITY, 0, 0), 0)));
    EXPECT_TRUE(std::isnan(Noise::value(float3(0, NAN, 0), 0)));
}

}  // namespace
