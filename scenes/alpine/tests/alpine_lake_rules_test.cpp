// The Alpine Lake renderer's rules without a GPU: its records, the uniform block, the ground on
// the baked maps, the weather look's snapping and easing, lightning, the cloud drift, and when the
// panorama and the shadow map are redrawn.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <cstddef>
#include <vector>

#include "scenes/alpine/AlpineCamera.h"
#include "scenes/alpine/AlpineLakeRules.h"

namespace quill {
namespace {

SkyState skyWith(float sunElevation, int dayOfYear = 172) {
    SkyState sky;
    sky.sunElevation = sunElevation;
    sky.sunAzimuth = 200;
    sky.dayOfYear = dayOfYear;
    return sky;
}

AlpineFrameInput frame(double dt, std::string option = "live", float sunElevation = 30) {
    AlpineFrameInput f;
    f.dt = dt;
    f.sky = skyWith(sunElevation);
    f.option = std::move(option);
    return f;
}

// A frame's shared pass as the scene runs it when its encoder can be made: due, then drawn.
bool takePanorama(AlpineLakeState& state, float3 sun) {
    const bool due = state.panoramaDue(sun);
    if (due) state.panoramaDrawn(sun);
    return due;
}
bool takeShadow(AlpineLakeState& state, float3 sun) {
    const bool due = state.shadowDue(sun);
    if (due) state.shadowDrawn(sun);
    return due;
}

TEST(AlpineLakeRecords, TreeAndUniformLayout) {
    static_assert(offsetof(AlpineTreeGPU, params) == 16);
    static_assert(offsetof(AlpineUniforms, sunDir) == 80 &&
                  offsetof(AlpineUniforms, target) == 208);
    AlpineForest::Tree tree{{1, 2, 3}, 20, 5, 0.25f, 4};
    const AlpineTreeGPU gpu = AlpineTreeGPU::of(tree);
    EXPECT_EQ(gpu.position, float4(1, 2, 3, 20));
    EXPECT_EQ(gpu.params, float4(5, 0.25f, 4, 0));
    const AlpineBakeRegion bake = AlpineBakeRegion::of(AlpineTerrain::farMap);
    EXPECT_EQ(bake.originX, -15000);
    EXPECT_EQ(bake.originZ, -24000);
    EXPECT_EQ(bake.size, 30000);
    EXPECT_EQ(bake.texels, 2048);
}

TEST(AlpineLakeRecords, UniformsOfTheMainAndTheMirrorPass) {
    AlpineLakeState state(skyWith(10));
    AlpineFrameInput f = frame(0);
    f.sky = skyWith(10);
    state.update(f);
    state.clock = 3600 * 5 + 12.5;
    state.look.windFrom = 140;  // blows straight ahead, toward -z
    state.flash = 0.5f;
    const CameraPose pose = AlpineCamera().pose(0, 0, {0, 0});
    const AlpineUniforms main = state.uniforms(1920, 1080, false, pose, 0.5f);
    const AlpineUniforms mirror = state.uniforms(960, 540, true, pose, 0.5f);

    EXPECT_FLOAT_EQ(main.eyeTime.y, pose.eye.y);
    EXPECT_FLOAT_EQ(mirror.eyeTime.y, -pose.eye.y);
    EXPECT_NEAR(mirror.eyeTime.y, -3, 0.7) << "the eye floats about 3 m above the water";
    EXPECT_FLOAT_EQ(main.eyeTime.w, 12.5f) << "the clock slot wraps every hour";
    EXPECT_EQ(main.flags.x, 0);
    EXPECT_EQ(mirror.flags.x, 1);
    EXPECT_EQ(main.flags.y, 0.5f);
    EXPECT_EQ(main.target, float4(1920, 1080, 1.0f / 1920, 1.0f / 1080));
    EXPECT_NEAR(main.up.w, 0.40402624f, 1e-6f);
    EXPECT_NEAR(main.right.w, 0.40402624f * 1920 / 1080, 1e-5f);
    EXPECT_NEAR(main.wind.x, 0, 1e-4f);
    EXPECT_NEAR(main.wind.y, -1, 1e-4f);
    EXPECT_FLOAT_EQ(main.wind.z, 0.25f) << "the flash is sent squared";
    EXPECT_NEAR(main.sunDir.y, std::sin(10 * floatPi / 180), 1e-6f);
    EXPECT_FLOAT_EQ(main.sunColor.w, 1) << "full day from 8 degrees up";
    EXPECT_EQ(main.nearMap, float4(-1700, -3100, 3400, 1024));
    EXPECT_EQ(main.farMap, float4(-15000, -24000, 30000, 2048));
    // The camera's axes: forward along -z and slightly up, right along +x.
    EXPECT_NEAR(main.forward.z, -1, 0.01f);
    EXPECT_NEAR(main.right.x, 1, 0.01f);
    EXPECT_NEAR(main.up.y, 1, 0.01f);
}

TEST(AlpineLakeRecords, PrecipitationCounts) {
    const struct {
        float rain, snow;
        int count;
    } looks[] = {{0.5f, 0, 3500}, {0, 0.8f, 4000},    {0.01f, 0, 0},
                 {0, 0.02f, 0},   {0.3f, 0.3f, 2100}, {0.2f, 1, 5000}};
    for (const auto& l : looks) {
        AlpineWeatherLook look;
        look.rain = l.rain;
        look.snow = l.snow;
        EXPECT_EQ(AlpineLake::precipitationCount(look), l.count) << l.rain << " " << l.snow;
    }
}

// ---- Heights on the baked maps ------------------------------------------------------------------

TEST(AlpineHeights, BilinearOnTheNearMapAndTheFarMapBeyondIt) {
    const int n = AlpineTerrain::nearMap.texels, f = AlpineTerrain::farMap.texels;
    // The near map rises 1 per column and 1000 per row, so bilinear lookups are exact; the far
    // map is flat at -5.
    std::vector<float> near(static_cast<std::size_t>(n) * n),
        far(static_cast<std::size_t>(f) * f, -5);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            near[static_cast<std::size_t>(j) * n + i] = static_cast<float>(i + 1000 * j);
    const AlpineHeights heights(near, far);
    const auto& m = AlpineTerrain::nearMap;
    const float texel = m.size / static_cast<float>(n);
    auto centre = [&](float i, float j) {
        return float2(m.origin.x + (i + 0.5f) * texel, m.origin.y + (j + 0.5f) * texel);
    };

    const float2 a = centre(10, 20), b = centre(10.25f, 20.5f), last = centre(1023, 1023);
    EXPECT_NEAR(heights(a.x, a.y), 20010, 0.01f);
    EXPECT_NEAR(heights(b.x, b.y), 20510.25f, 0.05f);
    EXPECT_NEAR(heights(last.x, last.y), 1023 + 1023000, 0.5f);
    // Within half a texel of the edge the lookup clamps to the edge texels.
    EXPECT_NEAR(heights(m.origin.x, m.origin.y), 0, 0.01f);
    EXPECT_NEAR(heights(m.origin.x + m.size, m.origin.y), 1023, 0.01f);
    // Outside the near square the far map holds the ground, and beyond it its edge.
    EXPECT_EQ(heights(m.origin.x - 1, 0), -5);
    EXPECT_EQ(heights(2000, -500), -5);
    EXPECT_EQ(heights(1e9f, -1e9f), -5);
    EXPECT_TRUE(std::isfinite(heights(std::nanf(""), 0)));
    EXPECT_EQ(AlpineHeights()(0, 0), 0) << "no maps: flat ground";
}

// ---- The look, lightning and clouds -------------------------------------------------------------

TEST(AlpineLakeState, ChosenWeatherShowsAtOnceLiveWeatherBlendsIn) {
    AlpineLakeState state;
    AlpineFrameInput live = frame(1.0 / 60);
    live.weather = WeatherState::fixed(WeatherCondition::clear);
    state.update(live);
    EXPECT_EQ(state.look, state.target) << "the first update snaps";

    state.lastPanorama = 5;
    AlpineFrameInput rain = live;
    rain.option = "rain";
    state.update(rain);
    EXPECT_EQ(state.look, state.target);
    EXPECT_EQ(state.look.rain,
              AlpineWeatherLook::from(WeatherState::fixed(WeatherCondition::rain), 6).rain);
    EXPECT_EQ(state.lastPanorama, -1) << "a new option redraws the panorama";

    state.update(live);  // back to live: snaps again (the option changed)
    const float clearCover = state.look.cloudCover;
    live.weather = WeatherState::fixed(WeatherCondition::cloudy);
    state.update(live);
    EXPECT_NE(state.look, state.target);
    EXPECT_GT(state.look.cloudCover, clearCover);
    EXPECT_LT(state.look.cloudCover, clearCover + 0.01f)
        << "a 45-second blend moves a little each frame";
    // About two thirds of the way after 45 seconds.
    const float gap = state.target.cloudCover - clearCover;
    for (int i = 0; i < 60 * 45; ++i) state.update(live);
    EXPECT_NEAR((state.look.cloudCover - clearCover) / gap, 0.63f, 0.05f);
}

TEST(AlpineLakeState, LightningStrikesFromEightSecondsAndFades) {
    AlpineLakeState state;
    const double dt = 1.0 / 60;
    std::vector<double> strikes;
    for (int i = 0; i < 60 * 120; ++i) {
        const float before = state.flash;
        state.update(frame(dt, "thunder"));
        if (state.flash > before) strikes.push_back(state.clock);
    }
    ASSERT_GE(strikes.size(), 4u);
    EXPECT_GE(strikes[0], 8.0);
    EXPECT_LT(strikes[0], 8.0 + 2 * dt);
    for (std::size_t i = 1; i < strikes.size(); ++i) {
        EXPECT_GE(strikes[i] - strikes[i - 1], 9.0 - dt);
        EXPECT_LE(strikes[i] - strikes[i - 1], 30.0 + dt);
    }

    // Reduce motion: no new strike, but one already running fades.
    AlpineLakeState calm;
    AlpineFrameInput f = frame(dt, "thunder");
    while (calm.flash == 0 && calm.clock < 10) calm.update(f);
    ASSERT_GT(calm.flash, 0);
    f.reduceMotion = true;
    for (int i = 0; i < 20; ++i) calm.update(f);
    EXPECT_EQ(calm.flash, 0) << "a strike fades within a third of a second";
    for (int i = 0; i < 60 * 60; ++i) calm.update(f);
    EXPECT_EQ(calm.flash, 0);
}

TEST(AlpineLakeState, CloudsDriftAtTheirSpeedAfterTenDays) {
    AlpineLakeState state;
    AlpineFrameInput f = frame(60);
    for (int i = 0; i < 24 * 60 * 10; ++i) state.update(f);  // ten days in steps of a minute
    ASSERT_GT(state.cloudDrift, 10 * 86400 * 6.0);

    const CameraPose pose = AlpineCamera().pose(0, 0, {0, 0});
    f.dt = 1.0 / 60;
    const double speed = static_cast<double>(state.look.wind) * 40 + 6;
    float previous = state.uniforms(16, 9, false, pose, 1).flags.w;
    for (int i = 0; i < 600; ++i) {
        state.update(f);
        const float sent = state.uniforms(16, 9, false, pose, 1).flags.w;
        ASSERT_GE(sent, 0);
        ASSERT_LT(sent, AlpineLake::cloudPeriod);
        const double step =
            std::fmod(static_cast<double>(sent) - previous + AlpineLake::cloudPeriod,
                      AlpineLake::cloudPeriod);
        ASSERT_NEAR(step, speed / 60, 0.01) << "frame " << i;
        previous = sent;
    }
}

TEST(AlpineLakeState, TheCloudsInSightKeepTheirPlaceWhileTheWindTurns) {
    // A calm live wind from 200 degrees turns toward 227: about 20 degrees within the minute.
    AlpineLakeState state;
    AlpineFrameInput f = frame(0.05);
    WeatherState weather = WeatherState::pleasant();
    weather.windSpeed = 0;
    weather.windFrom = 200;
    f.weather = weather;
    state.update(f);
    const CameraPose pose = AlpineCamera().pose(0, 0, {0, 0});
    const AlpineUniforms before = state.uniforms(16, 9, false, pose, 1);
    const double driftBefore = state.cloudDrift;
    weather.windFrom = 227;
    f.weather = weather;
    for (int i = 0; i < 20 * 60; ++i) state.update(f);
    const AlpineUniforms after = state.uniforms(16, 9, false, pose, 1);
    const double drift = state.cloudDrift - driftBefore;

    auto wind = [](const AlpineUniforms& u) {
        const double x = u.wind.x, z = u.wind.y, n = std::hypot(x, z);
        return std::pair{x / n, z / n};
    };
    const auto [w0x, w0z] = wind(before);
    const auto [w1x, w1z] = wind(after);
    const double turn = std::acos(w0x * w1x + w0z * w1z) * 180 / std::numbers::pi;
    ASSERT_NEAR(turn, 20, 1);

    // The cloud layer (2400 m up) straight ahead of the main display at three elevations: where
    // the pattern that lay over each point has gone a minute later, as the sky shader maps the
    // pattern (along and across the wind, less the two offsets). It may drift with the wind but
    // not swing with it.
    const struct {
        double elevation;  // degrees
        double slide;      // metres beyond the drift, at most
    } points[] = {{20, 25}, {15, 900}, {25, 600}};
    for (const auto& c : points) {
        const double x = 0, z = -2400 / std::tan(c.elevation * std::numbers::pi / 180);
        const double along = x * w0x + z * w0z - before.flags.w;
        const double across = -x * w0z + z * w0x - before.forward.w;
        double a = along + after.flags.w;
        a -= AlpineLake::cloudPeriod *
             std::round((a - (x * w1x + z * w1z)) / AlpineLake::cloudPeriod);
        const double c1 = across + after.forward.w;
        const double moved = std::hypot(w1x * a - w1z * c1 - x, w1z * a + w1x * c1 - z);
        EXPECT_LT(moved, drift + c.slide) << c.elevation << " degrees up";
        std::printf("%.0f degrees up: the pattern moved %.0f m in a minute (drift %.0f m)\n",
                    c.elevation, moved, drift);
    }
}

TEST(AlpineLakeState, AdvanceSettlesTheLookAndJumpsTheClock) {
    AlpineLakeState state;
    AlpineFrameInput f = frame(1.0 / 60);
    state.update(f);
    f.weather = WeatherState::fixed(WeatherCondition::snow);
    state.update(f);
    ASSERT_NE(state.look, state.target);
    const double clock = state.clock, drift = state.cloudDrift;
    ASSERT_TRUE(takePanorama(state, {0, 1, 0}));
    ASSERT_FALSE(takePanorama(state, {0, 1, 0}));
    state.advance(f, 12);
    EXPECT_EQ(state.look, state.target);
    EXPECT_NEAR(state.clock, clock + 1.0 / 60 + 12, 1e-9);
    EXPECT_GT(state.cloudDrift, drift + 96);
    EXPECT_TRUE(takePanorama(state, {0, 1, 0}));
}

// ---- When the panorama and the shadow map are due -----------------------------------------------

TEST(AlpineLakeState, PanoramaIsRedrawnFourTimesASecondOrWhenTheSunMoves) {
    AlpineLakeState state;
    const float3 sun = normalize(float3(0.3f, 0.5f, -0.8f));
    EXPECT_TRUE(takePanorama(state, sun)) << "the first pass draws it";
    state.clock = 0.2;
    EXPECT_FALSE(takePanorama(state, sun));
    EXPECT_FALSE(takePanorama(state, sun + float3(0.001f, 0, 0)));
    EXPECT_TRUE(takePanorama(state, sun + float3(0.003f, 0, 0))) << "the sun moved";
    state.clock = 0.44;
    EXPECT_FALSE(takePanorama(state, sun + float3(0.003f, 0, 0)));
    state.clock = 0.46;
    EXPECT_TRUE(takePanorama(state, sun + float3(0.003f, 0, 0))) << "a quarter second later";
    state.clock = 0.1;
    EXPECT_TRUE(takePanorama(state, sun + float3(0.003f, 0, 0))) << "the clock went back";
}

TEST(AlpineLakeState, ShadowsOnlyWhileTheSunIsUpAndMoving) {
    AlpineLakeState state(skyWith(-5));
    const float3 sun{0, 1, 0};
    EXPECT_FALSE(takeShadow(state, sun));
    EXPECT_FALSE(state.shadowValid);
    state.sky = skyWith(-2.9f);
    EXPECT_TRUE(takeShadow(state, sun));
    EXPECT_TRUE(state.shadowValid);
    EXPECT_FALSE(takeShadow(state, sun + float3(0.003f, 0, 0)));
    EXPECT_TRUE(takeShadow(state, sun + float3(0.005f, 0, 0)));
    state.sky = skyWith(-5);
    EXPECT_FALSE(takeShadow(state, float3(1, 0, 0)));
    EXPECT_TRUE(state.shadowValid) << "the last map stays valid through the night";
}

}  // namespace
}  // namespace quill
