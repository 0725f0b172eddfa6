// The Earth-from-orbit scene's GPU-free parts: the cloud maps' renewal, their blend and pass
// bytes, the camera parameters and the cached sun direction.

#include <gtest/gtest.h>

#include "scenes/shader/EarthOrbitModel.h"
#include "scenes/shader/tests/ShaderTesting.h"

namespace quill {
namespace {

using Draw = EarthCloudMaps::Draw;
using Work = EarthCloudMaps::Work;

// Ticks at these clocks with these "clouds" choices and the work each asks for: both maps at the
// first tick, then every 40 s of scene clock a swap and one new map 1 with the next seed; a changed
// choice redraws both maps with the seeds they have, at once, and leaves the renewal clock alone.
TEST(EarthCloudMaps, RenewOneMapEveryFortySecondsAndBothWhenTheChoiceChanges) {
    struct Tick {
        double clock;
        const char* clouds;
        Work work;
        double mapClock;
    };
    const Tick ticks[] = {
        {40.0, "some", {false, {{0, 0}, {1, 1}}}, 40.0},
        {40.1, "some", {}, 40.0},
        {79.9, "some", {}, 40.0},
        {80.0, "some", {true, {{1, 2}}}, 80.0},
        {80.1, "some", {}, 80.0},
        {95.0,
         "few",
         {false, {{0, 1}, {1, 2}}},
         80.0},  // the same weather, thinner, without waiting
        {95.1, "few", {}, 80.0},
        {120.0, "some", {true, {{0, 2}, {1, 3}}}, 120.0},  // a renewal and a change at one tick
        {130.0, "", {}, 120.0},                            // unset is "some": nothing to redraw
        {131.0, "anything", {}, 120.0},
        {200.0,
         "some",
         {true, {{1, 4}}},
         200.0},  // a long pause renews once, from where the clock stands
        {239.0, "some", {}, 200.0},
        {240.0, "some", {true, {{1, 5}}}, 240.0},
    };
    EarthCloudMaps maps;
    EXPECT_LT(maps.mapClock(), 0);
    for (const Tick& t : ticks) {
        SCOPED_TRACE(testing::Message() << "clock " << t.clock);
        EXPECT_EQ(maps.tick(t.clock, t.clouds), t.work);
        EXPECT_EQ(maps.mapClock(), t.mapClock);
    }
    EXPECT_EQ(maps.seed(), 5);
}

// Maps first drawn with few clouds are drawn again when the choice goes back to "some".
TEST(EarthCloudMaps, TheFirstMapsKeepTheChoiceTheyWereDrawnWith) {
    EarthCloudMaps maps;
    EXPECT_EQ(maps.tick(0, "few"), (Work{false, {{0, 0}, {1, 1}}}));
    EXPECT_EQ(maps.tick(1, "few"), Work{});
    EXPECT_EQ(maps.tick(2, "some"), (Work{false, {{0, 0}, {1, 1}}}));
}

TEST(EarthCloudMaps, BlendRisesOverFortySeconds) {
    EarthCloudMaps maps;
    maps.tick(100, "some");
    for (const auto& [clock, blend] :
         {std::pair{100.0, 0.0f}, std::pair{110.0, 0.25f}, std::pair{139.0, 0.975f},
          std::pair{140.0, 1.0f}, std::pair{400.0, 1.0f}})
        EXPECT_FLOAT_EQ(maps.blend(clock), blend) << clock;
    maps.tick(140, "some");
    EXPECT_EQ(maps.blend(140), 0);
}

TEST(EarthCloudMaps, PassBytesCarryTheSeedAndFewClouds) {
    EXPECT_EQ(EarthCloudMaps::passBytes(3, "few"), float4(3 * 0.37f, 1, 0, 0));
    EXPECT_EQ(EarthCloudMaps::passBytes(3, "some"), float4(3 * 0.37f, 0, 0, 0));
    EXPECT_EQ(EarthCloudMaps::passBytes(0, ""), float4(0, 0, 0, 0));
    EXPECT_EQ(EarthCloudMaps::passBytes(1, "Few"), float4(0.37f, 0, 0, 0));
}

TEST(EarthOrbitModel, ParametersCarryTheCameraAndTheClouds) {
    EarthOrbitModel model;
    model.clouds.tick(40, "some");
    ShaderSceneState state = test::stateWith(test::options({{"view", "globe"}}), 5430);
    state.sky.latitude = 50;
    state.sky.longitude = 10;
    const ShaderView v = test::view(2, 1920, 1080, {0.5f, 0});

    const EarthCamera camera = EarthCamera::pose("globe", 5430, 2, 50, 10, {0.5f, 0});
    const std::vector<float4> p = model.parameters(state, v);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], float4(camera.position, 1));  // more than 40 s after the maps
    EXPECT_EQ(p[1], float4(camera.forward, static_cast<float>(5430.0 / 3600.0 - 1.0)));
    EXPECT_EQ(p[2], float4(camera.right, 1));
    EXPECT_EQ(p[3], float4(camera.up, 0));

    state.options = test::options({});
    state.clock = 50;
    const std::vector<float4> orbit = model.parameters(state, v);
    EXPECT_EQ(orbit[0],
              float4(EarthCamera::pose("orbit", 50, 2, 50, 10, {0.5f, 0}).position, 0.25f));
    EXPECT_EQ(orbit[2].w, 0);
}

// The sun direction is computed for the sky's moment and kept until the sky's date changes.
TEST(EarthOrbitModel, SunDirectionFollowsTheSkysDate) {
    EarthOrbitModel model;
    ShaderSceneState state;
    state.sky.date = TimeZone::utc().date(2026, 6, 21, 12, 0);
    const std::vector<float4> first = model.extraData(state);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], float4(EarthSun::direction(state.sky.date), 0));
    EXPECT_EQ(model.extraData(state), first);

    state.sky.date = TimeZone::utc().date(2026, 3, 20, 12, 0);
    EXPECT_EQ(model.extraData(state)[0], float4(EarthSun::direction(state.sky.date), 0));
}

}  // namespace
}  // namespace quill
