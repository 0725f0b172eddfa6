#include "scenes/alpine/AlpineCamera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quill {
namespace {

// The view's compass turn from straight ahead (-z), radians, positive to the right.
float yawOf(const CameraPose& pose) {
    const float3 f = pose.forward();
    return std::atan2(f.x, -f.z);
}

TEST(AlpineCamera, FloatsAboveTheWaterAndLooksAhead) {
    const CameraPose pose = AlpineCamera().pose(0, 0, {0, 0});
    // At time 0 the wander is (1.2 sin 1, 0.6 sin 0.6, 2 sin 2.2) from (0, 3, 0).
    EXPECT_NEAR(pose.eye.x, 1.2 * std::sin(1.0), 1e-6);
    EXPECT_NEAR(pose.eye.y, 3 + 0.6 * std::sin(0.6), 1e-6);
    EXPECT_NEAR(pose.eye.z, 2 * std::sin(2.2), 1e-6);
    EXPECT_NEAR(length(pose.target - pose.eye), 1000, 1e-3);
    EXPECT_NEAR(yawOf(pose), 0.035 * std::sin(0.3), 1e-6);
    EXPECT_NEAR(std::asin(pose.forward().y), 0.05 + 0.008 * std::sin(1.9), 1e-6);
    EXPECT_EQ(pose.up, float3(0, 1, 0));
}

TEST(AlpineCamera, EachDisplayLooksFurtherAsideAndRunsAhead) {
    const AlpineCamera camera;
    struct Case {
        int display;
        float turn;  // radians beyond display 0's view
    };
    for (const Case c : {Case{1, -0.85f}, Case{2, 0.85f}, Case{3, -1.7f}, Case{4, 1.7f}}) {
        SCOPED_TRACE(c.display);
        for (const double t : {0.0, 37.5, 4000.25}) {
            const CameraPose shown = camera.pose(t, c.display, {0, 0});
            const CameraPose main = camera.pose(t + 53.0 * c.display, 0, {0, 0});
            EXPECT_EQ(shown.eye, main.eye);
            EXPECT_NEAR(yawOf(shown) - yawOf(main), c.turn, 2e-6f);
            EXPECT_FLOAT_EQ(shown.forward().y, main.forward().y);
        }
    }
}

TEST(AlpineCamera, ParallaxLeansSidewaysAndUpWithinReach) {
    const AlpineCamera camera;
    const double t = 812.4;
    const CameraPose rest = camera.pose(t, 0, {0, 0});
    const CameraPose full = camera.pose(t, 0, {1, -1});
    EXPECT_EQ(camera.pose(t, 0, {5, -5}), full);
    // Full reach: 2.2 m to the view's right and 0.8 m down; the view's direction stays.
    const float3 shift = full.eye - rest.eye;
    EXPECT_NEAR(dot(shift, rest.right()), 2.2f, 1e-5f);
    EXPECT_NEAR(shift.y, -0.8f, 1e-5f);
    EXPECT_NEAR(distance(full.forward(), rest.forward()), 0, 1e-6f);
}

TEST(AlpineCamera, StaysSmoothAfterMonthsOfRunning) {
    // The phases are kept in double: a frame later the eye has moved millimetres, not metres.
    const AlpineCamera camera;
    const double t = 3.0e7;  // almost a year
    const float moved =
        distance(camera.pose(t, 1, {0, 0}).eye, camera.pose(t + 1.0 / 60, 1, {0, 0}).eye);
    EXPECT_GT(moved, 0);
    EXPECT_LT(moved, 0.01f);
}

}  // namespace
}  // namespace quill
