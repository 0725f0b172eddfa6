#include "core/Camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/GeometryChecks.h"

namespace quill {
namespace {

using test::expectNear;

// Clip coordinates after the perspective divide.
float3 project(const float4x4& m, float3 p) {
    const float4 c = m * float4(p, 1);
    return c.xyz() / c.w;
}

TEST(CameraPose, ForwardAndRight) {
    const CameraPose pose({1, 2, 3}, {1, 2, -7});
    EXPECT_EQ(pose.up, float3(0, 1, 0));
    EXPECT_EQ(pose.forward(), float3(0, 0, -1));
    EXPECT_EQ(pose.right(), float3(1, 0, 0));
    EXPECT_NE(pose, CameraPose({1, 2, 3}, {1, 2, -7}, {0, 0, 1}));
}

TEST(CameraDrift, RestPoseAtTimeZero) {
    const CameraPose pose = CameraDrift().pose(0, 0, {0, 0});
    expectNear(pose.eye, {0.8672f, 3.0960f, 9.6510f}, 1e-4f);
    expectNear(pose.target, {1.2921f, 2.5119f, -4.8013f}, 1e-4f);
    EXPECT_EQ(pose.up, float3(0, 1, 0));
}

TEST(CameraDrift, EachDisplayStandsAsideAndRunsAhead) {
    // Display i at time t sees what display 0 sees 47 i seconds later, moved along x.
    const float offsets[] = {0, -7, 7, -14, 14, -21};
    const CameraDrift drift;
    for (int display = 1; display <= 5; ++display) {
        for (double t : {0.0, 12.5, 86400.0 * 3 + 0.25}) {
            SCOPED_TRACE(testing::Message() << "display " << display << " t " << t);
            const CameraPose shifted = drift.pose(t, display, {0, 0});
            const CameraPose main = drift.pose(t + 47.0 * display, 0, {0, 0});
            const float k = offsets[display];
            expectNear(shifted.eye, main.eye + float3(k, 0, 0), 2e-5f);
            expectNear(shifted.target, main.target + float3(0.45f * k, 0, 0), 2e-5f);
        }
    }
}

TEST(CameraDrift, ParallaxLeansTheEyeWithinItsReach) {
    const CameraDrift drift;
    const double t = 31.7;
    const CameraPose rest = drift.pose(t, 0, {0, 0});

    // The pointer is clamped to -1...1 and the target never follows it.
    EXPECT_EQ(drift.pose(t, 0, {5, -5}), drift.pose(t, 0, {1, -1}));
    const CameraPose leaning = drift.pose(t, 0, {1, 0});
    EXPECT_EQ(leaning.target, rest.target);

    // A full sideways lean moves the eye by the reach along the view's right vector.
    const float3 moved = leaning.eye - rest.eye;
    EXPECT_NEAR(length(moved), drift.parallaxReach.x, 1e-5f);
    EXPECT_NEAR(dot(normalize(moved), rest.right()), 1.0f, 1e-5f);

    const CameraPose up = drift.pose(t, 0, {0, 1});
    EXPECT_NEAR(length(up.eye - rest.eye), drift.parallaxReach.y, 1e-5f);
    EXPECT_GT(up.eye.y, rest.eye.y);
}

TEST(CameraDrift, HeightLimits) {
    // The default drift never takes the eye below 0.4 above its floor, even leaning down.
    const CameraDrift drift;
    for (double t = 0; t < 2000; t += 3.7) {
        EXPECT_GE(drift.pose(t, 0, {0, -1}).eye.y, 1.0f) << t;
    }

    CameraDrift low;
    low.center.y = -3;
    EXPECT_EQ(low.pose(10, 0, {0, 0}).eye.y, low.floorY + 0.4f);

    CameraDrift high;
    high.center.y = 40;
    EXPECT_EQ(high.pose(10, 0, {0, 0}).eye.y, high.ceilingY - 0.5f);

    // When the limits cross, the ceiling wins.
    CameraDrift crossed;
    crossed.floorY = 10;
    crossed.ceilingY = 5;
    EXPECT_EQ(crossed.pose(10, 0, {0, 0}).eye.y, 4.5f);
}

TEST(CameraDrift, Wave) {
    EXPECT_EQ(CameraDrift::wave(0, 10, 0), 0.0f);
    EXPECT_NEAR(CameraDrift::wave(2.5, 10, 0), 1.0f, 1e-7f);
    EXPECT_NEAR(CameraDrift::wave(0, 10, 1.3), std::sin(1.3f), 1e-6f);
    // The phase stays precise after a long run: a double-length time a whole number of periods on.
    EXPECT_NEAR(CameraDrift::wave(1e7 * 173 + 43.25, 173, 0), 1.0f, 1e-6f);
}

TEST(Matrices, PerspectiveMapsNearToZeroAndFarToOne) {
    const float fovY = 0.6632251f, aspect = 16.0f / 9, nearZ = 0.15f, farZ = 220;
    const float4x4 p = Matrices::perspective(fovY, aspect, nearZ, farZ);
    EXPECT_NEAR(project(p, {0, 0, -nearZ}).z, 0.0f, 1e-6f);
    EXPECT_NEAR(project(p, {0, 0, -farZ}).z, 1.0f, 1e-6f);
    EXPECT_GT(project(p, {0, 0, -10}).z, project(p, {0, 0, -5}).z);

    // The edges of the field of view land on the edges of clip space, y up.
    const float h = std::tan(fovY / 2) * 10;
    expectNear(project(p, {h * aspect, h, -10}), {1, 1, project(p, {0, 0, -10}).z}, 1e-5f);
    EXPECT_NEAR(project(p, {-h * aspect, -h, -10}).x, -1.0f, 1e-5f);
}

TEST(Matrices, LookAtPutsTheEyeAtTheOriginLookingDownMinusZ) {
    const float3 eye(3, 2, 5), target(-1, 2, 2);
    const float4x4 view = Matrices::lookAt(eye, target, {0, 1, 0});
    expectNear(project(view, eye), {0, 0, 0}, 1e-6f);
    expectNear(project(view, target), {0, 0, -5}, 1e-5f);
    expectNear(project(view, eye + float3(0, 1, 0)), {0, 1, 0}, 1e-6f);

    const CameraPose pose(eye, target);
    expectNear(project(view, eye + pose.right()), {1, 0, 0}, 1e-6f);
    EXPECT_EQ(view[0].w, 0.0f);
    EXPECT_EQ(view[3].w, 1.0f);
}

TEST(Matrices, RayGoesThroughThePointOnScreen) {
    const CameraPose pose({0.5f, 3, 9}, {1, 2.5f, -5});
    const float fovY = 0.6632251f, aspect = 1.6f;
    expectNear(Matrices::ray(pose, fovY, aspect, {0, 0}), pose.forward(), 1e-6f);

    // A point along the ray projects back onto the screen position it was made from.
    const float4x4 viewProjection = Matrices::perspective(fovY, aspect, 0.15f, 220) *
                                    Matrices::lookAt(pose.eye, pose.target, pose.up);
    for (float2 ndc : {float2(1, 1), float2(-0.5f, 0.25f), float2(0.8f, -1)}) {
        const float3 dir = Matrices::ray(pose, fovY, aspect, ndc);
        EXPECT_NEAR(length(dir), 1.0f, 1e-6f);
        const float3 clip = project(viewProjection, pose.eye + 7.0f * dir);
        EXPECT_NEAR(clip.x, ndc.x, 1e-5f);
        EXPECT_NEAR(clip.y, ndc.y, 1e-5f);
    }
}

}  // namespace
}  // namespace quill
