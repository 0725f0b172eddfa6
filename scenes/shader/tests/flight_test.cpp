// The two flights: the nebula's path and poses, and the flight above the clouds with its
// drawn-in sky, speeds, sides and exposure.

#include <gtest/gtest.h>

#include <cmath>

#include "scenes/shader/CloudFlight.h"
#include "scenes/shader/NebulaPath.h"
#include "scenes/shader/tests/ShaderTesting.h"
#include "tests/support/GeometryChecks.h"

namespace quill {
namespace {

using test::expectNear;

// The start pose is pinned to fixed coordinates. Exact equality 160 and 159840 units further on
// means the wrap must give bit-identical poses even far along the path. At 0, 37.5 and 159.9 (just
// short of one period), forward and right must be unit length and orthogonal, and up orthogonal to
// forward.
TEST(NebulaPath, StartsOnTheAxisAndRepeatsEvery160Units) {
    const CameraFrame start = NebulaPath::pose(0, 0, {0, 0});
    expectNear(start.position, {4.8178f, 6.8836f, 0}, 1e-4f);
    EXPECT_EQ(NebulaPath::pose(10, 0, {0, 0}), NebulaPath::pose(170, 0, {0, 0}));
    EXPECT_EQ(NebulaPath::pose(12.5, 3, {0.5f, -0.5f}),
              NebulaPath::pose(12.5 + 160 * 999, 3, {0.5f, -0.5f}));
    for (const double d : {0.0, 37.5, 159.9}) {
        const CameraFrame pose = NebulaPath::pose(d, 1, {0.3f, 0.7f});
        EXPECT_NEAR(length(pose.forward), 1, 1e-6f);
        EXPECT_NEAR(length(pose.right), 1, 1e-6f);
        EXPECT_NEAR(dot(pose.forward, pose.right), 0, 1e-6f);
        EXPECT_NEAR(dot(pose.up, pose.forward), 0, 1e-6f);
    }
}

// Display 0 looks straight along the path, display 1 is turned by -0.9 rad and display 2 by
// +0.9 rad; parallax x adds 0.06 rad of yaw.
TEST(NebulaPath, DisplaysAndParallaxTurnTheView) {
    // The expected frame is rebuilt from the axis alone: ahead is the chord to the axis point 14
    // units on, with a z step of -14; side is ahead crossed with world up.
    const double u = 42;
    const auto [x, y] = NebulaPath::axis(-u);
    const auto [ax, ay] = NebulaPath::axis(-u - 14);
    const float3 ahead =
        normalize(float3(static_cast<float>(ax - x), static_cast<float>(ay - y), -14));
    const float3 side = normalize(cross(ahead, float3(0, 1, 0)));
    struct Case {
        int display;
        float2 parallax;
        float yaw;
    };
    // Display 3 turns like display 1. Parallax x of 1 adds 0.06, so display 2 with parallax -1
    // gives 0.9 - 0.06 = 0.84.
    const Case cases[] = {{0, {0, 0}, 0},     {1, {0, 0}, -0.9f}, {2, {0, 0}, 0.9f},
                          {3, {0, 0}, -0.9f}, {0, {1, 0}, 0.06f}, {2, {-1, 0}, 0.84f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "display " << c.display);
        const CameraFrame pose = NebulaPath::pose(u, c.display, c.parallax);
        // With a unit forward, matching both the sine on side and the cosine on ahead also rules
        // out any pitch from display or parallax x.
        EXPECT_NEAR(dot(pose.forward, side), std::sin(c.yaw), 1e-5f);
        EXPECT_NEAR(dot(pose.forward, ahead), std::cos(c.yaw), 1e-5f);
    }
    // Parallax y pitches the view.
    EXPECT_NEAR(dot(NebulaPath::pose(u, 0, {0, 1}).forward, NebulaPath::pose(u, 0, {0, 0}).up),
                std::sin(0.04f), 1e-5f);
}

// One 0.1 s frame moves the distance by 0.1 times the rate. "warp" gets drift's 1.4, and reduce
// motion scales both cruise and drift by 0.3 (3.2 to 0.96, 1.4 to 0.42).
TEST(NebulaModel, FliesAtTheChosenSpeedAndWraps) {
    struct Case {
        const char* speed;
        bool reduceMotion;
        double perSecond;
    };
    const Case cases[] = {{"cruise", false, 3.2},
                          {"drift", false, 1.4},
                          {"warp", false, 1.4},
                          {"cruise", true, 0.96},
                          {"drift", true, 0.42}};
    for (const Case& c : cases) {
        NebulaModel model;
        ShaderSceneState state = test::stateWith(test::options({{"speed", c.speed}}));
        state.reduceMotion = c.reduceMotion;
        model.prepareFrame(state, 0.1);
        EXPECT_NEAR(model.distance, 0.1 * c.perSecond, 1e-12)
            << c.speed << (c.reduceMotion ? " reduced" : "");
    }
    NebulaModel model;
    model.distance = 159999.8;
    // With no options the rate is 1.4, so 159999.8 + 0.7 = 160000.5, which must wrap back to 0.5.
    // A zero step then leaves the distance where it is.
    model.prepareFrame(test::stateWith({}), 0.5);  // 160000.5
    EXPECT_NEAR(model.distance, 0.5, 1e-9);
    model.prepareFrame(test::stateWith({}), 0);
    EXPECT_NEAR(model.distance, 0.5, 1e-9);
}

// The palette's number rides in p[0].w: classic 0, ember 1, ice 2, and "neon" 0 like classic. The
// pose comes from the view's display 1 and its parallax, not the state.
TEST(NebulaModel, ParametersCarryThePoseAndPalette) {
    NebulaModel model;
    model.distance = 77.25;
    const CameraFrame pose = NebulaPath::pose(77.25, 1, {0.2f, 0.1f});
    for (const auto& [palette, number] : {std::pair{"classic", 0.0f}, std::pair{"ember", 1.0f},
                                          std::pair{"ice", 2.0f}, std::pair{"neon", 0.0f}}) {
        const std::vector<float4> p =
            model.parameters(test::stateWith(test::options({{"palette", palette}})),
                             test::view(1, 800, 600, {0.2f, 0.1f}));
        ASSERT_EQ(p.size(), 4u);
        EXPECT_EQ(p[0], float4(pose.position, number)) << palette;
        EXPECT_EQ(p[1], float4(pose.forward, 0));
        EXPECT_EQ(p[2], float4(pose.right, 0));
        EXPECT_EQ(p[3], float4(pose.up, 0));
    }
}

// 0, 180 and 360 stay put, and the map is symmetric about 180: 90 and 270 land 34.2 either side of
// it, and -90 maps like 270.
TEST(CloudFlight, DrawnInSqueezesTheFrontAndStretchesTheBack) {
    const std::pair<float, float> cases[] = {{180, 180},    {90, 145.8f},  {270, 214.2f},
                                             {135, 162.9f}, {0, 0},        {360, 360},
                                             {-90, 214.2f}, {225, 197.1f}, {315, 287.1f}};
    for (const auto& [azimuth, drawn] : cases)
        EXPECT_NEAR(CloudFlight::drawnIn(azimuth), drawn, 0.05f) << azimuth;
}

// Golden light fixes the sun's azimuth at 192 and sets the moon at -30 while keeping its azimuth.
// The sun's elevation follows the scene clock: the same 3.8 at 150 s and 750 s, and 1.8 at 450 s.
TEST(CloudFlight, LightOptions) {
    const SkyState real = test::sampleSky();

    for (const auto& [clock, elevation] :
         {std::pair{150.0, 3.8f}, std::pair{450.0, 1.8f}, std::pair{750.0, 3.8f}}) {
        const SkyState golden = CloudFlight::sky(real, "golden", clock);
        EXPECT_NEAR(golden.sunElevation, elevation, 1e-5f) << clock;
        EXPECT_EQ(golden.sunAzimuth, 192);
        EXPECT_EQ(golden.moonElevation, -30);
        EXPECT_EQ(golden.moonAzimuth, real.moonAzimuth);
    }

    // Night sets the sun at -30 but keeps its azimuth; the moon's four fields are fixed values
    // whatever the clock.
    const SkyState night = CloudFlight::sky(real, "night", 1234);
    EXPECT_EQ(night.sunElevation, -30);
    EXPECT_EQ(night.sunAzimuth, real.sunAzimuth);
    EXPECT_EQ(night.moonElevation, 9.5f);
    EXPECT_EQ(night.moonAzimuth, 168);
    EXPECT_EQ(night.moonPhase, 0.44f);
    EXPECT_EQ(night.moonIllumination, 0.96f);

    // Both lights keep the whole real sky except the two azimuths, which pass through drawnIn.
    for (const char* light : {"clock", "dawn"}) {
        SkyState expected = real;
        expected.sunAzimuth = CloudFlight::drawnIn(real.sunAzimuth);
        expected.moonAzimuth = CloudFlight::drawnIn(real.moonAzimuth);
        EXPECT_EQ(CloudFlight::sky(real, light, 99), expected) << light;
    }
    // The scene's sky hook uses the option and the scene clock.
    EXPECT_EQ(SeaOfCloudsModel::adjustSky(
                  test::stateWith(test::options({{"light", "golden"}}), 150), real),
              CloudFlight::sky(real, "golden", 150));
}

// An unknown speed such as "x" gets drift's 0.024, and reduce motion scales by 0.3. On a fresh
// model the step moved and the distance are equal.
TEST(SeaOfCloudsModel, FliesWrapsAndReportsItsStep) {
    struct Case {
        const char* speed;
        bool reduceMotion;
        double perSecond;
    };
    for (const Case& c :
         {Case{"cruise", false, 0.06}, Case{"drift", false, 0.024}, Case{"x", false, 0.024},
          Case{"cruise", true, 0.018}, Case{"drift", true, 0.0072}}) {
        EXPECT_NEAR(CloudFlight::speed(c.speed, c.reduceMotion), c.perSecond, 1e-15) << c.speed;
        SeaOfCloudsModel model;
        ShaderSceneState state = test::stateWith(test::options({{"speed", c.speed}}));
        state.reduceMotion = c.reduceMotion;
        model.prepareFrame(state, 0.5);
        EXPECT_NEAR(model.moved, 0.5 * c.perSecond, 1e-15);
        EXPECT_EQ(model.distance, model.moved);
    }
    SeaOfCloudsModel model;
    model.distance = 95.99;
    // Cruise for a third of a second moves 0.02, so 95.99 becomes 96.01 and wraps to 0.01. A zero
    // step reports a zero move and keeps the distance.
    model.prepareFrame(test::stateWith(test::options({{"speed", "cruise"}})), 1.0 / 3.0);  // 0.02
    EXPECT_NEAR(model.distance, 0.01, 1e-9);
    model.prepareFrame(test::stateWith({}), 0);
    EXPECT_EQ(model.moved, 0);
    EXPECT_NEAR(model.distance, 0.01, 1e-9);
}

TEST(SeaOfCloudsModel, Parameters) {
    // Sides step 17.4 per display; display -1 gets 0 like display 0.
    for (const auto& [display, side] :
         {std::pair{0, 0.0f}, std::pair{1, 17.4f}, std::pair{2, 34.8f}, std::pair{-1, 0.0f}})
        EXPECT_FLOAT_EQ(CloudFlight::side(display), side) << display;

    SeaOfCloudsModel model;
    model.distance = 12.5;
    model.moved = 0.002;
    ShaderSceneState state;
    state.sky.sunElevation = 40;
    std::vector<float4> p = model.parameters(state, test::view(2, 100, 100, {0.5f, -0.25f}));
    ASSERT_EQ(p.size(), 2u);
    // p[0] carries distance, side and the view's parallax. p[1] carries 9 in x and the last step's
    // move in y, and its z is 1 at a sun elevation of 40.
    EXPECT_EQ(p[0], float4(12.5f, 34.8f, 0.5f, -0.25f));
    EXPECT_EQ(p[1].x, 9);
    EXPECT_EQ(p[1].y, 0.002f);
    EXPECT_NEAR(p[1].z, 1.0f, 1e-6f);

    state.lowPower = true;
    state.sky.sunElevation = -90;
    p = model.parameters(state, test::view(0));
    // Low power gives 7 in x, and a sun at -90 raises z to 5.2.
    EXPECT_EQ(p[1].x, 7);
    EXPECT_NEAR(p[1].z, 5.2f, 1e-5f);
}

}  // namespace
}  // namespace quill
