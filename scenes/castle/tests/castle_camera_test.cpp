#include "scenes/castle/CastleCamera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/GeometryChecks.h"

namespace quill {
namespace {

using test::expectNear;

class CastleCameraTest : public testing::Test {
protected:
    static void SetUpTestSuite() { camera = new CastleCamera(); }
    static void TearDownTestSuite() { delete camera; }
    static inline const CastleCamera* camera = nullptr;
};

TEST_F(CastleCameraTest, StartsFromItsRestView) {
    const CameraPose pose = camera->pose(0, 0, {0, 0});
    const float dx = 4 * std::sin(1.2f);
    expectNear(
        pose.eye,
        {6 + dx, 7 + 1.4f * std::sin(0.5f) + 0.4f * std::sin(2.1f), -95 + 9 * std::sin(2.0f)},
        1e-5f);
    expectNear(pose.target, {-2 + 7 * std::sin(0.9f) + 0.35f * dx, 37 + 3 * std::sin(1.7f), -430},
               1e-5f);
    EXPECT_EQ(pose.up, float3(0, 1, 0));
}

// Display i runs 61 s ahead of display 0 and stands aside of it; the target follows 35 % of
// the sideways step.
TEST_F(CastleCameraTest, DisplaysStandBesideEachOther) {
    struct Case {
        int display;
        float3 offset;
    };
    for (const Case& c :
         {Case{1, {-110, 0, -35}}, Case{2, {110, 0, 35}}, Case{3, {-220, 0, -70}}}) {
        for (const double t : {0.0, 1234.5, 86400.0}) {
            SCOPED_TRACE(testing::Message() << "display " << c.display << " at " << t << " s");
            const CameraPose aside = camera->pose(t, c.display, {0, 0});
            const CameraPose first = camera->pose(t + 61.0 * c.display, 0, {0, 0});
            expectNear(aside.eye - first.eye, c.offset, 1e-3f);
            expectNear(aside.target - first.target, {0.35f * c.offset.x, 0, 0}, 1e-3f);
        }
    }
}

TEST_F(CastleCameraTest, ParallaxIsClampedAndMovesOnlyTheEye) {
    EXPECT_EQ(camera->pose(300, 0, {5, -5}), camera->pose(300, 0, {1, -1}));
    const CameraPose still = camera->pose(300, 0, {0, 0});
    const CameraPose leaning = camera->pose(300, 0, {1, 1});
    EXPECT_EQ(leaning.target, still.target);
    EXPECT_NEAR(leaning.eye.y - still.eye.y, 2.0f, 1e-4f);
    EXPECT_NEAR(length(float2(leaning.eye.x - still.eye.x, leaning.eye.z - still.eye.z)), 6.0f,
                1e-3f);
}

// Every 2 s over six hours at full parallax, on every display up to the ninth: the eye keeps
// 2.5 above the water and the ground. The side displays' viewpoints stand over the side hills,
// where the free wander would take the eye underground; the first five stand over the lake and
// are not lifted at all.
TEST_F(CastleCameraTest, EyeKeepsClearOfTheGround) {
    const float2 corners[] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (int display = 0; display <= 8; ++display) {
        SCOPED_TRACE(testing::Message() << "display " << display);
        float deepest = 0.0f;  // how far the free wander goes below the clearance
        for (int t = 0; t <= 6 * 3600; t += 2) {
            for (const float2 p : corners) {
                const CameraPose pose = camera->pose(t, display, p);
                const float ground = camera->ground.height(pose.eye.x, pose.eye.z);
                ASSERT_GE(pose.eye.y, ground + CastleCamera::clearance) << t << " s";
                ASSERT_GE(pose.eye.y, CastleCamera::clearance) << t << " s";
                const CameraPose free = camera->wander(t, display, p);
                if (display <= 4) {
                    ASSERT_EQ(pose, free) << t << " s";
                }
                deepest = std::fmin(deepest, free.eye.y - (ground + CastleCamera::clearance));
            }
        }
        if (display == 5 || display == 6) {
            EXPECT_LT(deepest, -5.0f);
        }
    }
}

}  // namespace
}  // namespace quill
