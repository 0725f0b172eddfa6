/*
 * Tests NightExposure, which maps the sun's elevation in degrees to a light level for ground or
 * sky lighting. It also gives an opening factor running from 0 by full day to 1 in deep night,
 * shaped by a knee. The Curve presets combine a day value with an extra amount scaled by that
 * opening. The cases below match Curve::value to day + extra × opening.
 */
#include "core/NightExposure.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using NightExposure::Curve;
using NightExposure::Light;

// One elevation with its expected levels and openings for both lights; the comments give the knee
// each opening was computed with.
struct Row {
    float elevation;
    float groundLevel, skyLevel;
    float groundOpening;  // knee 0.12
    float skyOpening;     // knee 0.04
};

// Reference values to four places, from dead of night through dusk to full day.
constexpr Row exposureTable[] = {
    {-90, 0.01f, 0.0239f, 1, 1},
    {-18, 0.01f, 0.0261f, 1, 0.9652f},
    {-10, 0.01f, 0.0516f, 1, 0.6780f},
    {-6, 0.1349f, 0.1155f, 0.4456f, 0.3725f},
    {-1, 0.505f, 0.2575f, 0.1040f, 0.1634f},
    {0, 0.5872f, 0.3897f, 0.0767f, 0.0930f},
    {2, 0.7433f, 0.6917f, 0.0390f, 0.0276f},
    {8, 1, 1, 0, 0},
    {45, 1, 1, 0, 0},
    {90, 1, 1, 0, 0},
};

TEST(NightExposure, LevelsAndOpeningsFollowTheTable) {
    for (const Row& r : exposureTable) {
        SCOPED_TRACE(r.elevation);
        // The 1e-4 tolerance matches the four decimal places of the table.
        EXPECT_NEAR(NightExposure::level(Light::ground, r.elevation), r.groundLevel, 1e-4f);
        EXPECT_NEAR(NightExposure::level(Light::sky, r.elevation), r.skyLevel, 1e-4f);
        EXPECT_NEAR(NightExposure::opening(Light::ground, r.elevation, 0.12f), r.groundOpening,
                    1e-4f);
        EXPECT_NEAR(NightExposure::opening(Light::sky, r.elevation, 0.04f), r.skyOpening, 1e-4f);
    }
}

TEST(NightExposure, OpeningIsExactlyZeroByDayAndOneAtTheFloor) {
    // The normalisation must land on the end points, not merely near them. (The sky level by day
    // goes through sin and exp, so it may sit an ulp away from 1.)
    for (float knee : {0.04f, 0.075f, 0.12f}) {
        EXPECT_EQ(NightExposure::opening(Light::ground, 30, knee), 0.0f);
        EXPECT_NEAR(NightExposure::opening(Light::sky, 30, knee), 0.0f, 1e-6f);
        EXPECT_NEAR(NightExposure::opening(Light::ground, -90, knee), 1.0f, 1e-6f);
        EXPECT_NEAR(NightExposure::opening(Light::sky, -90, knee), 1.0f, 1e-5f);
    }
}

TEST(NightExposure, LevelsRiseSteadilyAndTheSkyStirsFirst) {
    float lastGround = 0, lastSky = 0;
    // A quarter degree is exact in binary, so e reaches 8 exactly, where both levels have reached
    // 1.
    for (float e = -90; e <= 8; e += 0.25f) {
        const float ground = NightExposure::level(Light::ground, e);
        const float sky = NightExposure::level(Light::sky, e);
        EXPECT_GE(ground, lastGround) << e;
        EXPECT_GE(sky, lastSky) << e;
        lastGround = ground;
        lastSky = sky;
    }
    // The twilight glow lifts the sky before the ground light begins at -10 degrees.
    EXPECT_EQ(NightExposure::level(Light::ground, -14), 0.01f);
    EXPECT_GT(NightExposure::level(Light::sky, -14), NightExposure::level(Light::sky, -30));
}

TEST(NightExposure, PresetCurves) {
    struct Preset {
        Curve curve;
        Light light;
        float day, extra, knee;
    };
    const Preset presets[] = {
        {Curve::cherryGarden(), Light::ground, 0.92f, 1.5f, 0.12f},
        {Curve::autumnStream(), Light::ground, 0.92f, 3.6f, 0.12f},
        {Curve::snowRailway(), Light::ground, 0.8f, 2.5f, 0.12f},
        {Curve::desertNight(), Light::ground, 0.5f, 2.8f, 0.075f},
        {Curve::harborCity(), Light::sky, 0.84f, 1.26f, 0.04f},
        {Curve::seaOfClouds(), Light::sky, 1.0f, 4.2f, 0.04f},
    };
    for (const Preset& p : presets) {
        // Each preset is the plain Curve built from its light, day value, extra amount and knee.
        EXPECT_EQ(p.curve, (Curve{p.light, p.day, p.extra, p.knee}));
        EXPECT_EQ(p.curve.value(60), p.day);
        EXPECT_NEAR(p.curve.value(-90), p.day + p.extra, 1e-5f);
    }

    // With an opening of 0.104 at -1°, this is 0.92 + 1.5 × 0.104 = 1.076. At -40° the ground
    // opening is 1, giving 0.92 + 1.5 = 2.42.
    EXPECT_NEAR(Curve::cherryGarden().value(-1), 1.076f, 1e-3f);
    EXPECT_NEAR(Curve::cherryGarden().value(-40), 2.42f, 1e-5f);
    // 0.84 + 1.26 × 0.3725, the sky opening at -6°, gives 1.309.
    EXPECT_NEAR(Curve::harborCity().value(-6), 1.309f, 1e-3f);
}

}  // namespace
}  // namespace quill
