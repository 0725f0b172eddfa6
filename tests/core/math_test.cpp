/*
 * Checks the vector and matrix helpers whose layout the shaders share. A float4x4 is built from
 * and stored as four columns, and a product applies its right-hand matrix first. The cases also
 * cover the vector functions, lane-wise arithmetic and blends, and clamp, min and max, including
 * NaN lanes, crossed bounds and a zero vector.
 */
#include "core/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace quill {
namespace {

TEST(Math, MatricesAreStoredColumnByColumn) {
    // Shaders read a float4x4 as four consecutive columns.
    const float4x4 m({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16});
    float raw[16];
    // Compilation fails unless a float4x4 is exactly sixteen floats, so the byte copy covers the
    // whole matrix and nothing more.
    static_assert(sizeof raw == sizeof m);
    std::memcpy(raw, &m, sizeof raw);
    // The constructor takes columns, so the raw floats come out as 1 to 16 in order, and m[3] is
    // the fourth column, which starts at 13.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(raw[i], static_cast<float>(i + 1));
    EXPECT_EQ(m[3].x, 13.0f);
}

TEST(Math, MatrixProductsComposeTransformsRightToLeft) {
    const float4x4 scale({2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1});
    const float4x4 translate({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1});
    const float4 p(1, 1, 1, 1);

    // translate * scale scales first, then moves.
    EXPECT_EQ((translate * scale) * p, float4(12, 23, 34, 1));
    // Translating first and then scaling gives (1+10)*2, (1+20)*3, (1+30)*4 = (22, 63, 124). The
    // opposite order gives (2+10, 3+20, 4+30).
    EXPECT_EQ((scale * translate) * p, float4(22, 63, 124, 1));
    EXPECT_EQ(translate * (scale * p), (translate * scale) * p);
    EXPECT_EQ(float4x4::identity() * translate, translate);
    EXPECT_EQ(transpose(transpose(translate)), translate);
    // Transposing moves the translation column into the w lane of each row, so row 0 becomes (1,
    // 0, 0, 10).
    EXPECT_EQ(transpose(translate)[0], float4(1, 0, 0, 10));
}

TEST(Math, VectorGeometry) {
    EXPECT_EQ(cross(float3(1, 0, 0), float3(0, 1, 0)), float3(0, 0, 1));  // right-handed
    EXPECT_EQ(cross(float3(0, 1, 0), float3(1, 0, 0)), float3(0, 0, -1));
    EXPECT_EQ(dot(float3(1, 2, 3), float3(4, -5, 6)), 12.0f);
    EXPECT_EQ(length(float2(3, 4)), 5.0f);
    EXPECT_EQ(distance(float3(1, 1, 1), float3(1, 4, 5)), 5.0f);

    const float3 n = normalize(float3(0, 3, 4));
    EXPECT_NEAR(n.y, 0.6f, 1e-7f);
    EXPECT_NEAR(n.z, 0.8f, 1e-7f);
    // Components around 1e-3 still normalize to unit length within 1e-6.
    EXPECT_NEAR(length(normalize(float4(1e-3f, -2e-3f, 5e-4f, 1e-3f))), 1.0f, 1e-6f);
    // A zero vector has no direction.
    EXPECT_TRUE(std::isnan(normalize(float3(0, 0, 0)).x));
}

TEST(Math, LaneWiseArithmeticAndBlends) {
    const float3 a(1, -2, 3), b(4, 5, -6);
    EXPECT_EQ(a + b, float3(5, 3, -3));
    EXPECT_EQ(a * b, float3(4, -10, -18));
    // Division works lane by lane: 4/2, 5/5 and -6/-3.
    EXPECT_EQ(b / float3(2, 5, -3), float3(2, 1, 2));
    EXPECT_EQ(2.0f * a, a * 2.0f);
    EXPECT_EQ(-a, float3(-1, 2, -3));
    float4 c(1, 2, 3, 4);
    c += float4(1);
    c *= 0.5f;
    // (1, 2, 3, 4) plus 1 is (2, 3, 4, 5), and halving that gives (1, 1.5, 2, 2.5).
    EXPECT_EQ(c, float4(1, 1.5f, 2, 2.5f));
    EXPECT_EQ(float4(a, 7).xyz(), a);
    EXPECT_EQ(float4(a, 7).w, 7.0f);

    EXPECT_EQ(mix(a, b, 0.0f), a);
    EXPECT_EQ(mix(a, b, 1.0f), b);
    // A float2 weight blends each lane on its own: 0 + 0.25*10 = 2.5 and 10 + 0.5*(0 - 10) = 5.
    EXPECT_EQ(mix(float2(0, 10), float2(10, 0), float2(0.25f, 0.5f)), float2(2.5f, 5));
    EXPECT_EQ(mix(2.0f, 4.0f, 0.5f), 3.0f);
    EXPECT_EQ(abs(a), float3(1, 2, 3));
    // floor rounds towards negative infinity, so -0.5 becomes -1.
    EXPECT_EQ(floor(float2(-0.5f, 1.5f)), float2(-1, 1));
}

TEST(Math, ClampMinAndMax) {
    EXPECT_EQ(clamp(float2(5, -5), -1, 1), float2(1, -1));
    EXPECT_EQ(clamp(float3(0.5f, 2, -2), float3(0), float3(1)), float3(0.5f, 1, 0));
    EXPECT_EQ(clamp(0.25f, 0, 1), 0.25f);
    // Crossed bounds: the upper one wins.
    EXPECT_EQ(clamp(3.0f, 2, 1), 1.0f);

    // A NaN lane gives way to the number beside it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In both min and max, each NaN lane takes the other argument's number for that lane.
    EXPECT_EQ(min(float2(nan, 1), float2(2, nan)), float2(2, 1));
    EXPECT_EQ(max(float2(nan, 1), float2(2, nan)), float2(2, 1));
}

}  // namespace
}  // namespace quill
