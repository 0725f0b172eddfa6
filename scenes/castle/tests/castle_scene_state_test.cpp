// The Fairytale Castle renderer's GPU-free rules: options, the sky factor, the fireworks on the
// scene clock (update and advance), this frame's shell records and burst lights, the uniform
// block and the reflection size.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>

#include "scenes/castle/CastleSceneState.h"

namespace quill {
namespace {

// Wraps a plain key/value map as the scene's option values.
SceneOptionValues options(std::map<std::string, std::string, std::less<>> values) {
    return SceneOptionValues(std::move(values));
}

SkyState skyWithSun(float elevation) {
    SkyState sky;
    sky.sunElevation = elevation;
    return sky;
}

// A shell launched at 0 that bursts at 1 s and burns for 3 s.
Shell testShell(int starCount, float x) {
    // Bursts at 1 s after launch and lives 3 s, so at clock 1.5 every test shell is 0.5 s into its
    // burst.
    Shell s;
    s.launchTime = 0;
    s.riseDuration = 1;
    s.origin = {x, 0, -500};
    s.burst = {x, 100, -500};
    s.colorA = s.colorB = {1, 0.5f, 0.2f};
    s.starCount = starCount;
    s.speed = 40;
    s.drag = 1.2f;
    s.life = 3;
    s.trail = 0.3f;
    s.seed = 77;
    return s;
}

TEST(CastleSceneState, OptionsFallBackToSometimesAndClock) {
    struct Case {
        std::map<std::string, std::string, std::less<>> values;
        FireworkPace pace;
        std::string sky;
    };
    // A missing or unknown fireworks value falls back to sometimes. The match is case-sensitive,
    // so "Often" also falls back. The sky option defaults to clock and otherwise passes through as
    // given.
    const Case cases[] = {
        {{}, FireworkPace::sometimes, "clock"},
        {{{"fireworks", "often"}}, FireworkPace::often, "clock"},
        {{{"fireworks", "off"}, {"sky", "night"}}, FireworkPace::off, "night"},
        {{{"fireworks", "Often"}, {"sky", "twilight"}}, FireworkPace::sometimes, "twilight"},
        {{{"fireworks", "sometimes"}}, FireworkPace::sometimes, "clock"},
    };
    for (const Case& c : cases) {
        CastleSceneState state;
        state.readOptions(options(c.values));
        EXPECT_EQ(state.pace, c.pace) << c.values.size();
        EXPECT_EQ(state.skyMode, c.sky);
    }
}

TEST(CastleSceneState, SkyFactorFollowsTheSkyOption) {
    struct Case {
        const char* mode;
        float sun;
        float factor;
    };
    // Twilight gives 1 and night gives 0 whatever the sun. Under clock, the factor is 1 at -2
    // degrees and above, 0.5 at -11, and 0 at -19 and below.
    const Case cases[] = {
        {"twilight", -60, 1}, {"twilight", 30, 1},  {"night", 30, 0},
        {"night", -2, 0},     {"clock", -11, 0.5f}, {"clock", -2, 1},
        {"clock", 20, 1},     {"clock", -19, 0},    {"clock", -40, 0},
    };
    for (const Case& c : cases) {
        CastleSceneState state;
        state.readOptions(options({{"sky", c.mode}}));
        state.sky = skyWithSun(c.sun);
        EXPECT_FLOAT_EQ(state.skyFactor(), c.factor) << c.mode << " " << c.sun;
    }
}

TEST(CastleSceneState, ReduceMotionStopsFireworksOnlyInUpdate) {
    const SceneOptionValues often = options({{"fireworks", "often"}});
    CastleSceneState still, moving;
    // 120 ticks of 0.1 s is 12 s. The fourth argument is reduce motion: with it on, nothing is
    // ever scheduled.
    for (int i = 0; i < 120; ++i) {
        still.update(0.1, skyWithSun(-30), often, true, false);
        moving.update(0.1, skyWithSun(-30), often, false, false);
    }
    EXPECT_EQ(still.scheduler.volleys, 0);
    EXPECT_TRUE(still.scheduler.shells.empty());
    EXPECT_EQ(moving.scheduler.volleys, 1) << "the first volley comes 5 s after the start";
    EXPECT_FALSE(moving.shells.empty());

    // Turning reduce motion on drops the shells still waiting for launch.
    const std::size_t queued =
        std::count_if(moving.scheduler.shells.begin(), moving.scheduler.shells.end(),
                      [&](const Shell& s) { return s.launchTime > moving.clock + 0.1; });
    // Queued shells are those whose launch comes after the next tick's time.
    ASSERT_GT(queued, 0u);
    const std::size_t before = moving.scheduler.shells.size();
    moving.update(0.1, skyWithSun(-30), often, true, false);
    // Turning reduce motion on removes exactly the queued shells. Shells already launched stay in
    // the scheduler.
    EXPECT_EQ(moving.scheduler.shells.size(), before - queued);

    // advance ignores reduce motion: it is given no such flag and shows fireworks.
    CastleSceneState advanced;
    // advance takes no reduce-motion flag, so 12 s of "often" leaves shells in the air.
    advanced.advance(skyWithSun(-30), often, 12);
    EXPECT_FALSE(advanced.shells.empty());
}

TEST(CastleSceneState, AdvanceMovesOnExactlyTheSecondsAsTicksWould) {
    CastleSceneState off;
    off.advance(skyWithSun(-30), options({{"fireworks", "off"}}), 12);
    EXPECT_EQ(off.clock, 12.0) << "48 quarter-second steps and no more";
    EXPECT_TRUE(off.shells.empty());

    CastleSceneState brief;
    // A span that is not a whole number of quarter seconds still ends exactly at 0.3.
    brief.advance(skyWithSun(-30), options({{"fireworks", "off"}}), 0.3);
    EXPECT_DOUBLE_EQ(brief.clock, 0.3);

    // With fireworks the state is the one quarter-second ticks reach at that second, not a later
    // moment with more in the air.
    for (const double seconds : {5.0, 6.0, 9.0}) {
        SCOPED_TRACE(seconds);
        CastleSceneState advanced;
        advanced.advance(skyWithSun(-30), {}, seconds);
        CastleSceneState ticked;
        // seconds * 4 ticks of 0.25 s. The scheduler and flashes must match what advance produced.
        for (int i = 0; i < static_cast<int>(seconds * 4); ++i)
            ticked.update(0.25, skyWithSun(-30), {}, false, false);
        EXPECT_EQ(advanced.clock, seconds);
        EXPECT_EQ(advanced.scheduler, ticked.scheduler);
        EXPECT_EQ(advanced.flashes, ticked.flashes);
    }
}

TEST(CastleSceneState, PrepareShellsSendsFortyRecordsButLightsFromAll) {
    CastleSceneState state;
    // Shell i has 100 + i stars and x = i.
    for (int i = 0; i < 45; ++i)
        state.scheduler.shells.push_back(testShell(100 + i, static_cast<float>(i)));
    // Shell 44 becomes the 400-star burst, beyond the 40 records that get sent.
    state.scheduler.shells.back().starCount = 400;  // the brightest burst is not among the first 40
    state.clock = 1.5;
    state.prepareShells();

    // info is (star count, index of the shell's first star, 1, 0). The first index is the running
    // sum of earlier star counts, so it is 0, 100, 201, and so on.
    ASSERT_EQ(state.shells.size(), 40u);
    int first = 0;
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(state.shells[static_cast<std::size_t>(i)].info,
                  float4(static_cast<float>(100 + i), static_cast<float>(first), 1, 0));
        first += 100 + i;
    }
    // The total over the 40 records is 40 * 100 + (0 + ... + 39) = 4780.
    EXPECT_EQ(state.starInstances, first);
    ASSERT_EQ(state.flashes.size(), 3u);
    // Shell 44 supplies flash 0, although it has no record, so lights are chosen from every shell
    // in the air.
    EXPECT_EQ(state.flashes[0].position, float3(44, 100, -500));

    const CastleUniforms u = state.uniforms(0, {0, 0}, 1, 320, 180, false, 37);
    // The uniforms copy each flash into its burst slot, with w set to 0.
    EXPECT_EQ(u.burstPosition[0], float4(44, 100, -500, 0));
    EXPECT_EQ(u.burstColor[0], float4(state.flashes[0].color, 0));

    // Nothing in the air: no records and dark, far-away light slots.
    state.scheduler.shells.clear();
    state.prepareShells();
    EXPECT_TRUE(state.shells.empty());
    EXPECT_EQ(state.starInstances, 0);
    const CastleUniforms dark = state.uniforms(0, {0, 0}, 1, 320, 180, false, 37);
    for (int i = 0; i < 3; ++i) {
        // Empty light slots sit 1000 below the origin with black colour.
        EXPECT_EQ(dark.burstPosition[i], float4(0, -1000, 0, 0));
        EXPECT_EQ(dark.burstColor[i], float4(0));
    }
}

TEST(ShellGPU, KeepsTheBurstTimeInDoubleAndTheSeedsBits) {
    Shell s = testShell(120, 0);
    // Near 1e6 a float steps by 0.0625, so 1000000.1 only survives in double. The time since
    // burst, 2.0 - 0.1 - 1.7 = 0.2, must be formed in double before narrowing.
    s.launchTime = 1000000.1;
    s.riseDuration = 1.7f;
    s.kind = ShellKind::palm;
    s.seed = 0x7FC00001u;  // a NaN's pattern as a float: it must arrive unchanged
    const double clock = 1000002.0;
    const ShellGPU g = ShellGPU::make(s, clock, 250);

    EXPECT_EQ(g.burst.w,
              static_cast<float>(clock - (s.launchTime + static_cast<double>(s.riseDuration))));
    EXPECT_NE(g.burst.w,
              static_cast<float>(clock) - (static_cast<float>(s.launchTime) + s.riseDuration))
        << "this case must tell double from float arithmetic";
    // The seed travels as raw bits in colorB.w and is compared bitwise.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(g.colorB.w), 0x7FC00001u);
    // colorA.w carries the shell kind as a float, 4 for palm.
    EXPECT_EQ(g.colorA.w, 4);
    EXPECT_EQ(g.origin, float4(s.origin, 1.7f));
    EXPECT_EQ(g.motion, float4(40, 1.2f, 3, 0.3f));
    // The third argument of make becomes the record's first-star index in info.y.
    EXPECT_EQ(g.info, float4(120, 250, 1, 0));
}

TEST(CastleUniforms, RowsFollowTheLayoutTheShadersRead) {
    CastleSceneState state;
    state.sky.moonPhase = 0.3f;
    state.sky.moonIllumination = 0.02f;  // below the floor of 0.08
    state.sky.sunAzimuth = 100;          // a morning sun, east of south
    state.sky.sunElevation = 12;
    state.readOptions(options({{"sky", "twilight"}}));
    state.clock = 3700.5;
    const CastleUniforms main = state.uniforms(1, {0.5f, 0}, 0.5f, 1920, 1080, false, 37);
    const CastleUniforms mirror = state.uniforms(1, {0.5f, 0}, 0.5f, 960, 540, true, 37);

    // The static_assert pins the block at exactly 22 float4 rows. memcpy then lets the test read
    // any row by its index.
    float rows[22][4];
    static_assert(sizeof rows == sizeof main);
    std::memcpy(rows, &main, sizeof rows);
    auto row = [&](int i) { return float4(rows[i][0], rows[i][1], rows[i][2], rows[i][3]); };

    const CameraPose pose = state.camera.pose(3700.5, 1, {0.5f, 0});
    const float aspect = 1920.0f / 1080.0f;
    const float4x4 vp = Matrices::perspective(0.5934119f, aspect, 1, 9000) *
                        Matrices::lookAt(pose.eye, pose.target, pose.up);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(row(c), vp.columns[c]) << "column " << c;
    // 3700.5 s wraps to 100.5 s.
    EXPECT_EQ(row(4), float4(pose.eye, 100.5f)) << "the clock wraps hourly";
    // The mirror pass reflects the eye through y = 0.
    EXPECT_EQ(mirror.eyeTime, float4(pose.eye.x, -pose.eye.y, pose.eye.z, 100.5f));
    EXPECT_EQ(row(5), float4(-0.38896f, 0.29237f, -0.87363f, 0.3f));
    // Moon illumination 0.02 is raised to the 0.08 floor, so m = 0.35 + 0.65 * 0.08 = 0.402.
    const float m = 0.35f + 0.65f * 0.08f;
    EXPECT_EQ(row(6), float4(float3(0.42f, 0.5f, 0.68f) * 0.55f * m, 1));
    EXPECT_EQ(row(7), float4(0.0075f, 0.021f, 0.072f, 1 - 0.8f));
    EXPECT_EQ(row(8), float4(0.085f, 0.075f, 0.13f, 0.35f));
    EXPECT_EQ(row(9), float4(0.52991927f, 0, -0.84804809f, 0));
    // Twilight is a fixed sky mode, and it points the sun straight down.
    EXPECT_EQ(row(10), float4(0, -1, 0, 0.0065f)) << "a fixed sky hides the sun";
    EXPECT_EQ(mirror.fog, row(10));
    auto fog = [&] { return state.uniforms(1, {0.5f, 0}, 0.5f, 1920, 1080, false, 37).fog; };
    state.readOptions(options({{"sky", "night"}}));
    EXPECT_EQ(fog(), float4(0, -1, 0, 0.0065f));
    state.readOptions(options({{"sky", "clock"}}));
    // Under the clock sky the fog row takes the sun vector for azimuth 180.
    EXPECT_EQ(fog(), float4(state.sky.sunVector(180), 0.0065f)) << "the view looks south";
    EXPECT_LT(fog().x, -0.5f) << "the morning sun stands on the left";
    EXPECT_GT(fog().y, 0.2f);
    // Viewport size followed by its reciprocals.
    EXPECT_EQ(row(17), float4(1920, 1080, 1 / 1920.0f, 1 / 1080.0f));
    EXPECT_EQ(row(18), float4(pose.right(), aspect * 0.30573067f));
    EXPECT_EQ(row(19), float4(cross(pose.right(), pose.forward()), 0.30573067f));
    EXPECT_EQ(row(20), float4(pose.forward(), 2.2f - 0.5f));
    // misc.x is 0 for the main pass and 1 for the mirror pass, and w carries the last argument of
    // uniforms.
    EXPECT_EQ(row(21), float4(0, 0.4f, 0.5f, 37));
    EXPECT_EQ(mirror.misc, float4(1, 0.4f, 0.5f, 37));
}

TEST(CastleRecords, TreesSplitByKindAndLanternsGetSeededPhases) {
    const CastleLayout layout(1888);
    // Instances are filtered by kind and keep layout order, so rounds[0] is the first kind-1 tree.
    const auto conifers = CastleTreeGPU::instances(layout, 0);
    const auto rounds = CastleTreeGPU::instances(layout, 1);
    EXPECT_EQ(conifers.size() + rounds.size(), layout.trees.size());
    ASSERT_FALSE(rounds.empty());
    const auto firstRound = std::find_if(layout.trees.begin(), layout.trees.end(),
                                         [](const auto& t) { return t.kind == 1; });
    // Position packs the tree's height in w. params is (width, kind, tint, phase).
    EXPECT_EQ(rounds[0].position, float4(firstRound->position, firstRound->height));
    EXPECT_EQ(rounds[0].params, float4(firstRound->width, 1, firstRound->tint, firstRound->phase));

    const auto lanterns = CastleLanternGPU::lanterns(layout);
    ASSERT_EQ(lanterns.size(), layout.lanterns.size());
    // Lantern phases come from SeededRandom(5), one draw per lantern in order, in the range 0 to
    // 6.28.
    SeededRandom rng(5);
    for (std::size_t i = 0; i < lanterns.size(); ++i)
        EXPECT_EQ(lanterns[i].lamp, float4(layout.lanterns[i], rng.nextFloat(0, 6.28f))) << i;
}

}  // namespace
}  // namespace quill
