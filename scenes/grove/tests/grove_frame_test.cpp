// The grove renderer's GPU-free rules: the light, the camera, the uniform record, the shadow box
// and its redraw rule, the reflection size and the draw lists of the passes.

#include "scenes/grove/GroveFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "scenes/grove/GrovePasses.h"

namespace quill {
namespace {

// Degrees-to-radians factor in float; every degree value from the sky and the scene rules is
// turned into radians with it before any trigonometry.
constexpr float degree = 3.14159265f / 180;

// Builds a sky from sun and moon angles in degrees with the moon's illumination at 1. The default
// moon sits 30 degrees up, so once the sun drops past the edge a lit moon takes over.
SkyState skyWith(float sunElevation, float sunAzimuth = 180, float moonElevation = 30,
                 float moonAzimuth = 90) {
    SkyState sky;
    sky.sunElevation = sunElevation;
    sky.sunAzimuth = sunAzimuth;
    sky.moonElevation = moonElevation;
    sky.moonAzimuth = moonAzimuth;
    sky.moonIllumination = 1;
    return sky;
}

// Compares each axis separately, so a failure names the component that drifted, tagged with
// `what`.
void expectNear(float3 a, float3 b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The sun lights the scene down to a sine of elevation of -0.04 (fading to black there), the moon
// below it; a light counts as lit only above a colour length of 0.003.
TEST(GroveLight, TheSunLightsDownToMinusFourHundredthsThenTheMoon) {
    const GroveSceneValues values = AutumnStreamRules::values;
    // The elevation, in degrees, whose sine is -0.04: about -2.29 degrees. The cases probe 0.02
    // degrees on either side of it.
    const float edge = std::asin(-0.04f) / degree;
    struct Case {
        float sunElevation;
        bool sunIsTheSource;
    };
    // Five sun heights: high, at the horizon, just above and just below the edge, and deep under
    // it. The flag says whether the sun or the moon should give the direction.
    for (const Case c : {Case{30, true}, Case{0, true}, Case{edge + 0.02f, true},
                         Case{edge - 0.02f, false}, Case{-20, false}}) {
        SCOPED_TRACE(c.sunElevation);
        // Sun at azimuth 250 and moon at 120, so the light's horizontal direction shows which body
        // was chosen.
        const SkyState sky = skyWith(c.sunElevation, 250, 35, 120);
        const GroveLight light = GroveFrame::light(values, sky, values.moonlight);
        const float azimuth = c.sunIsTheSource ? sky.sunAzimuth : sky.moonAzimuth;
        // Source azimuth relative to the view azimuth. Comparing atan2 of its sine and cosine
        // keeps the check in (-pi, pi] whatever the raw difference is.
        const float delta = (azimuth - values.viewAzimuth) * degree;
        // Horizontal direction of the source (its height is lifted to at least 0.06 / 0.1).
        EXPECT_NEAR(std::atan2(light.direction.x, -light.direction.z),
                    std::atan2(std::sin(delta), std::cos(delta)), 1e-4f);
        // The direction stays unit length after its height has been raised.
        EXPECT_NEAR(length(light.direction), 1.0f, 1e-5f);
        // In every case `lit` must agree with the 0.003 colour-length threshold, whichever body is
        // the source.
        EXPECT_EQ(light.lit, length(light.color) > 0.003f);
    }
    // Just above the edge the sun is the source but too dim to cast shadow; at the horizon it is
    // lit.
    EXPECT_FALSE(GroveFrame::light(values, skyWith(edge + 0.02f), 0.11f).lit);
    EXPECT_TRUE(GroveFrame::light(values, skyWith(0), 0.11f).lit);
    // A moonless night: black light, not lit.
    const GroveLight dark = GroveFrame::light(values, skyWith(-30, 180, -10), 0.11f);
    EXPECT_EQ(dark.color, float3(0, 0, 0));
    EXPECT_FALSE(dark.lit);
    EXPECT_EQ(dark.night, 1.0f);
}

TEST(GroveCamera, DisplaysTurnByOneStepInOppositeDirectionsAndReduceMotionQuartersTheSway) {
    const GroveSceneValues values = SnowRailwayRules::values;
    // A fixed clock keeps the sway identical across calls, so only the display index and reduce
    // motion vary.
    const double clock = 137.25;
    // Camera yaw from its forward vector, measured as atan2(x, -z), so looking along -z is zero.
    auto yaw = [&](int display) {
        const CameraPose pose = GroveFrame::cameraPose(values, clock, false, display, {0, 0});
        const float3 f = pose.target - pose.eye;
        return std::atan2(f.x, -f.z);
    };
    const float rest = yaw(0);
    EXPECT_NEAR(yaw(1) - rest, -values.displayYawStep, 1e-4f) << "odd displays turn one way";
    EXPECT_NEAR(yaw(2) - rest, values.displayYawStep, 1e-4f) << "even displays the other";
    // Display 3 turns like display 1: the turn does not grow with the index.
    EXPECT_NEAR(yaw(3), yaw(1), 1e-5f);
    // The display turn is yaw only; the target's height is untouched.
    EXPECT_EQ(GroveFrame::cameraPose(values, clock, false, 1, {0, 0}).target.y,
              GroveFrame::cameraPose(values, clock, false, 0, {0, 0}).target.y);

    // The configured eye is the pose without sway. Subtracting it isolates the sway and the
    // parallax offsets.
    const float3 still = values.eyePosition;
    const float3 swayed = GroveFrame::cameraPose(values, clock, false, 0, {0, 0}).eye - still;
    const float3 calm = GroveFrame::cameraPose(values, clock, true, 0, {0, 0}).eye - still;
    // Reduce motion scales the sway offset by 0.25 instead of removing it.
    expectNear(calm, swayed * 0.25f, 1e-5f, "a quarter of the sway");
    // The parallax still applies under reduce motion: the wide landscapes reach 0.9.
    const float3 leaned = GroveFrame::cameraPose(values, clock, true, 0, {1, 1}).eye - still;
    // Parallax input (1, 1) moves the calm eye by 0.9 sideways and 0.1 up in this landscape.
    expectNear(leaned - calm, float3(0.9f, 0.1f, 0), 1e-5f, "parallax");
}

// A look with the sun at 25 degrees and azimuth 200, moon phase 0.3, wind 0.42 and 2200 falling
// leaves. The extra vectors hold twelve distinct numbers, so a swapped lane shows.
GroveFrameLook lookAt(double clock, bool reduceMotion = false) {
    GroveFrameLook look;
    look.state.sky = skyWith(25, 200);
    look.state.sky.moonPhase = 0.3f;
    look.state.clock = clock;
    look.state.reduceMotion = reduceMotion;
    look.windStrength = 0.42f;
    look.fallingCount = 2200;
    look.extra = {float4(1, 2, 3, 4), float4(5, 6, 7, 8), float4(9, 10, 11, 12)};
    return look;
}

TEST(GroveUniforms, TheRecordCarriesItsLanesWhereTheShadersReadThem) {
    const GroveSceneValues values = CherryGardenRules::values;
    // Seven hours plus 12.5 s: 25212.5 mod 3600 leaves 12.5 in the hourly eye clock.
    const double clock = 7 * 3600 + 12.5;
    const GroveFrameLook look = lookAt(clock, true);
    const CameraPose pose(values.eyePosition, values.targetPosition);
    const GroveUniforms u = GroveFrame::makeUniforms(values, look, 320, 180, false, pose);

    EXPECT_FLOAT_EQ(u.eyeClock.w, 12.5f) << "8.w wraps hourly";
    EXPECT_EQ(u.eyeClock.xyz(), values.eyePosition);
    // The target lane holds the pixel size and its reciprocals.
    EXPECT_EQ(u.target, float4(320, 180, 1.0f / 320, 1.0f / 180));
    EXPECT_EQ(u.forward.w, values.variant);
    // right.w is the horizontal half-extent at unit distance: the aspect 320/180 times tan of half
    // the field of view.
    EXPECT_NEAR(u.right.w, 320.0f / 180 * std::tan(values.fieldOfView / 2), 1e-6f);
    // The frame lane packs wind, the mirror flag (0 here), the falling count and the exposure at
    // the sun's elevation of 25.
    EXPECT_EQ(u.frame, float4(0.42f, 0, 2200, u.frame.w))
        << "19.z carries the full count, also under reduce motion";
    EXPECT_EQ(u.frame.w, values.exposureCurve.value(25));
    EXPECT_EQ(u.ambientHigh.w, values.fogDensity);
    // sun.w carries the moon phase set in lookAt.
    EXPECT_EQ(u.sun.w, 0.3f);
    EXPECT_EQ(u.scene[0], float4(1, 2, 3, 4));
    EXPECT_EQ(u.scene[2], float4(9, 10, 11, 12));
    EXPECT_EQ(u.scene[1].xyz(), float3(5, 6, 7));
    // The slow clock is clock * 0.005 wrapped at 2048. Here it is 25212.5 * 0.005 = 126.0625, well
    // under the wrap.
    EXPECT_FLOAT_EQ(u.scene[1].w, static_cast<float>(std::fmod(clock * 0.005, 2048)))
        << "29.w, the slow clock";

    const GroveUniforms mirrored = GroveFrame::makeUniforms(values, look, 320, 180, true, pose);
    // Negates y. Multiplying on the right means the mirrored record flips world y before the
    // normal view projection applies.
    const float4x4 flip({1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
    EXPECT_EQ(mirrored.viewProjection, u.viewProjection * flip) << "P V diag(1, -1, 1, 1)";
    EXPECT_EQ(mirrored.frame.y, 1.0f);

    // A day later the slow clock has wrapped and stays below 2048.
    const GroveUniforms later =
        GroveFrame::makeUniforms(values, lookAt(500000.0), 16, 9, false, pose);
    // 500000 * 0.005 = 2500, and 2500 - 2048 = 452.
    EXPECT_FLOAT_EQ(later.scene[1].w, 452.0f);
}

TEST(GroveUniforms, FourLampSlotsFlickerUnlessMotionIsReduced) {
    // One lamp shape. Five copies overflow the four slots; a single copy leaves three slots empty.
    const GroveLamp lamp{float4(1, 2, 3, 4.5f), float3(1, 0.5f, 0.25f)};
    const std::vector<GroveLamp> five(5, lamp);
    const std::vector<GroveLamp> one{lamp};
    const double clock = 91.7;

    // Under reduce motion the colour is the lamp's own with w 0, and the position is passed
    // through.
    const auto [position, color] = GroveFrame::lamp(0, one, clock, true);
    EXPECT_EQ(position, lamp.position);
    EXPECT_EQ(color, float4(lamp.color, 0)) << "steady under reduce motion";
    // Expected flicker for index 3: 1 + 0.03 * (sin(2*index + 7.3t) + sin(11.9t + index)). It
    // always lies between 0.94 and 1.06.
    const float f =
        static_cast<float>(1 + 0.03 * (std::sin(2 * 3 + 7.3 * clock) + std::sin(11.9 * clock + 3)));
    EXPECT_EQ(GroveFrame::lamp(3, five, clock, false).second, float4(lamp.color * f, 0))
        << "flickering by its index";

    // Slots past the end of the list hold a lamp parked at y = -100 with w 0.1 and black colour.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(GroveFrame::lamp(i, one, clock, false).first, float4(0, -100, 0, 0.1f)) << i;
        EXPECT_EQ(GroveFrame::lamp(i, one, clock, false).second, float4(0)) << i;
    }
    GroveFrameLook look = lookAt(clock);
    look.lamps = five;
    // Colour 9 on the fifth lamp would push a lane past 2 if it reached the record. The flickered
    // lamps stay at most 1.06.
    look.lamps[4].color = float3(9, 9, 9);
    const GroveUniforms u = GroveFrame::makeUniforms(CherryGardenRules::values, look, 16, 9, false,
                                                     CameraPose({0, 2, 5}, {0, 2, 0}));
    for (const float4& c : u.lampColors)
        EXPECT_LT(c.x, 2.0f) << "only the first four lamps reach the shaders";
}

TEST(GroveShadow, TheMapSpansDistanceTwoToTwoHalfExtentsPlusFifty) {
    for (const GroveSceneValues& values : {AutumnStreamRules::values, DesertNightRules::values}) {
        // One oblique light and one straight overhead, for two scenes with different shadow boxes.
        for (const float3 direction : {normalize(float3(0.3f, 0.6f, -0.5f)), float3(0, 1, 0)}) {
            const float h = values.shadowHalfExtent;
            const float4x4 m = GroveFrame::shadowMatrix(values, direction);
            // The shadow eye sits h + 24 from the centre along the light. Depth 0 at distance 2
            // and 1 at 2h + 50 puts the near plane h + 22 before the centre and the far plane h +
            // 26 past it.
            const float3 eye = values.shadowCentre + direction * (h + 24);
            auto depthAt = [&](float distance) {
                const float4 p = m * float4(eye - direction * distance, 1);
                return p.z / p.w;
            };
            EXPECT_NEAR(depthAt(2), 0.0f, 1e-5f);
            EXPECT_NEAR(depthAt(2 * h + 50), 1.0f, 1e-5f);
            // The centre projects to the middle of the map in x and y.
            const float4 centre = m * float4(values.shadowCentre, 1);
            EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
            EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
        }
    }
}

TEST(GroveShadow, IsRedrawnFirstAndOnceTheLightHasMovedByThirtyFiveTenThousandths) {
    // Moves along x from a key with x = 0, so that the distance is the step itself.
    const float3 key(0, 0.6f, -0.8f);
    // With no stored key the shadow is always due.
    EXPECT_TRUE(GroveFrame::shadowDue(std::nullopt, key));
    EXPECT_FALSE(GroveFrame::shadowDue(key, key));
    // A move of 0.0034 keeps the old map and 0.0035 redraws, so the threshold lies between them.
    EXPECT_FALSE(GroveFrame::shadowDue(key, key + float3(0.0034f, 0, 0)));
    EXPECT_TRUE(GroveFrame::shadowDue(key, key + float3(0.0035f, 0, 0)));
}

// ---- Draw lists
// ----------------------------------------------------------------------------------

using Shape = GroveDraw::Shape;

// Sector ranges kept beside the draw inputs; each test copies them into `in.sectors` before asking
// for draws.
struct World {
    std::vector<LeafRange> sectors;
    GroveDrawInputs in;
};

// Sixteen sectors of 10 leaves each (sector 7 empty), 9 fallen, 3 blades, 2 floating leaves.
World smallWorld(float variant) {
    World w;
    std::size_t at = 0;
    // Each sector is the half-open range [at, at + n). Sectors 0 to 6 start at 0 to 60, sector 7
    // is empty at 70, and 8 to 15 start at 70 to 140, giving 150 leaves.
    for (int s = 0; s < GroveWorld::sectorCount; ++s) {
        const std::size_t n = s == 7 ? 0 : 10;
        w.sectors.push_back({at, at + n});
        at += n;
    }
    // 150 sector leaves plus four more, so the leaf count is 154.
    w.in.leafCount = static_cast<int>(at) + 4;  // four thinned leaves after the sectors
    w.in.litterCount = 9;
    w.in.bladeCount = 3;
    w.in.floatCount = 2;
    w.in.variant = variant;
    w.in.fallingCount = 2200;
    return w;
}

// Keeps the draws of one source, in their original order.
std::vector<GroveDraw> only(const std::vector<GroveDraw>& draws, GroveSource source) {
    std::vector<GroveDraw> out;
    for (const GroveDraw& d : draws)
        if (d.source == source) out.push_back(d);
    return out;
}

TEST(GrovePasses, TheMainPassDrawsTheVisibleSectorsAndEverythingElseInOrder) {
    World w = smallWorld(0);
    w.in.sectors = w.sectors;
    // Looking straight ahead with a half angle of 0.4: sectors 5 to 10.
    const auto draws = GrovePasses::mainDraws(w.in, 0, 0.4f, true, {-44, 9.5f});
    std::vector<GroveSource> order;
    for (const GroveDraw& d : draws) order.push_back(d.source);
    const std::vector<GroveSource> expected{
        GroveSource::solid,  GroveSource::leaves, GroveSource::leaves, GroveSource::leaves,
        GroveSource::leaves, GroveSource::leaves, GroveSource::ground, GroveSource::litter,
        GroveSource::blades, GroveSource::none,   GroveSource::none,   GroveSource::floats,
        GroveSource::none};
    EXPECT_EQ(order, expected)
        << "solids, sectors 5, 6, 8, 9, 10 (7 is empty), ground, litter, grass, sky, water, "
           "floating leaves, falling";

    const auto leaves = only(draws, GroveSource::leaves);
    // Sector 7 is empty, so sector 8 starts at 70, right after sector 6's range at 60.
    const int bases[] = {50, 60, 70, 80, 90};
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        EXPECT_EQ(leaves[i].baseInstance, bases[i]) << i;
        EXPECT_EQ(leaves[i].count, 10) << i;
        EXPECT_EQ(leaves[i].vertices, 6);
        // Only the first leaf draw sets a parameter; the later sector draws leave it unset.
        EXPECT_EQ(leaves[i].parameter.has_value(), i == 0)
            << "the first leaf draw sets (1, 0, 0, 0)";
    }
    EXPECT_EQ(leaves[0].parameter, float4(1, 0, 0, 0));
    EXPECT_EQ(draws[0].parameter, float4(0)) << "solids";
    EXPECT_EQ(draws[0].depth, GroveDepth::write);
    EXPECT_EQ(only(draws, GroveSource::ground)[0].parameter, float4(0));
    // Litter uses the leaf pipeline: a 6-vertex strip, 9 instances from 0, parameter (1, 1, 0, 0).
    EXPECT_EQ(only(draws, GroveSource::litter)[0],
              (GroveDraw{GrovePipeline::leaf, GroveSource::litter, Shape::strip, 6, 0, 9,
                         float4(1, 1, 0, 0)}));
    EXPECT_EQ(
        only(draws, GroveSource::blades)[0],
        (GroveDraw{GrovePipeline::blade, GroveSource::blades, Shape::strip, 5, 0, 3, std::nullopt}))
        << "grass keeps the previous vector";
    // Indices 9 to 12 follow the expected order: sky, water, floating leaves, falling.
    EXPECT_EQ(draws[9], (GroveDraw{GrovePipeline::sky, GroveSource::none, Shape::triangle, 3, 0, 1,
                                   std::nullopt, GroveDepth::read}));
    EXPECT_EQ(draws[10], (GroveDraw{GrovePipeline::water, GroveSource::none, Shape::strip, 4, 0, 1,
                                    float4(-44, 9.5f, 34, 0), GroveDepth::write}));
    EXPECT_EQ(draws[11], (GroveDraw{GrovePipeline::leaf, GroveSource::floats, Shape::strip, 6, 0, 2,
                                    float4(1, 2, 0, 0)}));
    EXPECT_EQ(draws[12], (GroveDraw{GrovePipeline::fall, GroveSource::none, Shape::strip, 4, 0,
                                    2200, std::nullopt, GroveDepth::read}));

    // The wide landscapes: cards of four vertices, and a far water span widens the quad.
    World wide = smallWorld(2);
    wide.in.sectors = wide.sectors;
    const auto snow = GrovePasses::mainDraws(wide.in, 0, 0.4f, true, {-175, 30});
    EXPECT_EQ(only(snow, GroveSource::leaves)[0].vertices, 4);
    ASSERT_TRUE(snow[10].parameter);
    EXPECT_FLOAT_EQ(snow[10].parameter->z, 105);
}

TEST(GrovePasses, LowPowerReduceMotionAndTheMirrorDrawLess) {
    World w = smallWorld(2);
    w.in.sectors = w.sectors;
    struct Case {
        const char* what;
        bool mirror, lowPower, reduceMotion;
        int perSector;
        float scale;
        int litter, falling;  // -1: not drawn
    };
    // Counts per sector (7, 3, 2) are 10 times the kept fractions 0.7, 0.36 and 0.25, rounded
    // down. Each scale is sqrt(1 / fraction), times 0.94 in the mirror. Low power halves the
    // falling to 1100; reduce motion cuts it to 733, a third of 2200 rounded down.
    const Case cases[] = {
        {"normal", false, false, false, 10, 1, 9, 2200},
        {"low power", false, true, false, 7, std::sqrt(1 / 0.7f), 4, 1100},
        {"reduce motion", false, false, true, 10, 1, 9, 733},
        {"mirror", true, false, false, 3, 0.94f * std::sqrt(1 / 0.36f), -1, -1},
        {"mirror in low power", true, true, false, 2, 0.94f * 2, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.in.lowPower = c.lowPower;
        w.in.reduceMotion = c.reduceMotion;
        // The mirror uses worldDraws; the other cases call mainDraws with its flag false, so water
        // never appears.
        const auto draws = c.mirror ? GrovePasses::worldDraws(w.in, true, 0, 0.4f)
                                    : GrovePasses::mainDraws(w.in, 0, 0.4f, false, {-44, 9.5f});
        const auto leaves = only(draws, GroveSource::leaves);
        ASSERT_EQ(leaves.size(), 5u);
        for (const GroveDraw& d : leaves) EXPECT_EQ(d.count, c.perSector);
        ASSERT_TRUE(leaves[0].parameter);
        EXPECT_FLOAT_EQ(leaves[0].parameter->x, c.scale);
        const auto litter = only(draws, GroveSource::litter);
        // A missing litter draw reads as -1, matching the table.
        EXPECT_EQ(litter.empty() ? -1 : litter[0].count, c.litter);
        EXPECT_EQ(only(draws, GroveSource::blades).empty(), c.mirror);
        int falling = -1;
        for (const GroveDraw& d : draws)
            if (d.pipeline == GrovePipeline::fall) falling = d.count;
        EXPECT_EQ(falling, c.falling);
        // Floating leaves form one draw in the main pass and none in the mirror.
        EXPECT_TRUE(only(draws, GroveSource::floats).size() == (c.mirror ? 0u : 1u));
        for (const GroveDraw& d : draws)
            EXPECT_NE(d.pipeline, GrovePipeline::water) << "no reflection, no water";
    }
}

TEST(GrovePasses, TheShadowPassDrawsEveryLeafAndTheWideLandscapesGround) {
    World w = smallWorld(0);
    w.in.sectors = w.sectors;
    // Variant 0 shadows are the solids plus one leaf draw over all 154 leaves, the four thinned
    // ones included, not split by sector.
    EXPECT_EQ(GrovePasses::shadowDraws(w.in),
              (std::vector<GroveDraw>{
                  {GrovePipeline::shadowSolid, GroveSource::solid},
                  {GrovePipeline::shadowLeaf, GroveSource::leaves, Shape::strip, 6, 0, 154}}));
    // Variant 3 inserts the ground as the second entry, and the last entry draws 4-vertex cards.
    w.in.variant = 3;
    const auto desert = GrovePasses::shadowDraws(w.in);
    ASSERT_EQ(desert.size(), 3u);
    EXPECT_EQ(desert[1].source, GroveSource::ground);
    EXPECT_EQ(desert[2].vertices, 4);
    for (const GroveDraw& d : desert)
        EXPECT_FALSE(d.parameter) << "the shadow entries read no parameter";
}

// Only the main pass leaves out the ground's triangles facing away from the eye: the reflection
// looks at the banks from under the water, and the shadow map takes the ground as the light sees
// it. The passes that colour the ground draw it with its own pipeline, and only the ground.
TEST(GrovePasses, EachPassDrawsTheGroundItsOwnWay) {
    // Variant 3, so the shadow pass also contains the ground.
    World w = smallWorld(3);
    w.in.sectors = w.sectors;
    const struct {
        const char* pass;
        std::vector<GroveDraw> draws;
        bool groundCulled;
        GrovePipeline groundPipeline;
    } passes[] = {
        {"main", GrovePasses::mainDraws(w.in, 0, 0.4f, true, {-44, 9.5f}), true,
         GrovePipeline::ground},
        {"reflection", GrovePasses::worldDraws(w.in, true, 0, 0.4f), false, GrovePipeline::ground},
        {"shadow", GrovePasses::shadowDraws(w.in), false, GrovePipeline::shadowSolid},
    };
    for (const auto& p : passes) {
        SCOPED_TRACE(p.pass);
        ASSERT_FALSE(only(p.draws, GroveSource::ground).empty());
        for (const GroveDraw& d : p.draws) {
            // cullBack is set exactly on the main pass's ground draw and off on every other draw
            // of every pass.
            EXPECT_EQ(d.cullBack, p.groundCulled && d.source == GroveSource::ground)
                << static_cast<int>(d.source);
            if (d.source == GroveSource::ground) EXPECT_EQ(d.pipeline, p.groundPipeline);
            else EXPECT_NE(d.pipeline, GrovePipeline::ground) << static_cast<int>(d.source);
        }
    }
}

// Cards go to the GPU as triangle lists: each record's strip spelt out triangle by triangle, in
// the strip's order, with its first vertex first and its winding (odd triangles reversed), the
// next record's corners following on.
TEST(GrovePasses, CardIndicesSpellEachRecordsStripAsTriangles) {
    // A strip of n vertices spells n - 2 triangles, so each card takes 3(n - 2) indices: 6, 9 or
    // 12. Odd triangles swap their last two vertices, giving (1, 3, 2). The next card starts n
    // indices higher.
    const struct {
        int vertices;
        std::size_t cards;
        std::vector<std::uint32_t> indices;
    } cases[] = {
        {4, 2, {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}},
        {5, 1, {0, 1, 2, 1, 3, 2, 2, 3, 4}},
        {6, 2, {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4, 6, 7, 8, 7, 9, 8, 8, 9, 10, 9, 11, 10}},
        {4, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vertices);
        EXPECT_EQ(GrovePasses::cardIndices(c.vertices, c.cards), c.indices);
        // cardIndexCount is the per-card length, so it times the card count equals the list size,
        // zero when there are no cards.
        EXPECT_EQ(static_cast<std::size_t>(GrovePasses::cardIndexCount(c.vertices)) * c.cards,
                  c.indices.size());
    }
}

TEST(GrovePasses, TheMoverIsDrawnOnlyWithAnOffset) {
    World w = smallWorld(2);
    w.in.sectors = w.sectors;
    w.in.hasMover = true;
    // hasMover alone gives no mover draw while no offset has been set.
    EXPECT_TRUE(only(GrovePasses::worldDraws(w.in, false, 0, 0.4f), GroveSource::mover).empty());
    w.in.moverOffset = float3(12, 9.32f, -10);
    const auto movers = only(GrovePasses::worldDraws(w.in, true, 0, 0.4f), GroveSource::mover);
    ASSERT_EQ(movers.size(), 1u);
    // The offset goes to xyz, with w set to 1.
    EXPECT_EQ(movers[0].parameter, float4(12, 9.32f, -10, 1));
}

}  // namespace
}  // namespace quill
