#include "scenes/reef/DayCycle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/GeometryChecks.h"

namespace quill {
namespace {

void expectLookIsKey(const WaterLook& look, const DayCycle::Key& key) {
    EXPECT_EQ(look.sunColor, key.sun);
    EXPECT_EQ(look.ambientTop, key.ambTop);
    EXPECT_EQ(look.ambientBottom, key.ambBottom);
    EXPECT_EQ(look.deepColor, key.deep);
    EXPECT_EQ(look.horizonColor, key.horizon);
    EXPECT_EQ(look.surfaceColor, key.surface);
    EXPECT_EQ(look.caustics, key.caustics);
    EXPECT_EQ(look.godRays, key.rays);
    EXPECT_EQ(look.bioluminescence, key.glow);
    EXPECT_EQ(look.exposure, key.exposure);
}

using test::expectNear;

TEST(DayCycle, ElevationsOutsideTheKeysHoldTheEndKeys) {
    const auto& keys = DayCycle::keys();
    expectLookIsKey(DayCycle::look(-30.0f, 12.0f), keys.front());
    expectLookIsKey(DayCycle::look(-18.0f, 12.0f), keys.front());
    expectLookIsKey(DayCycle::look(80.0f, 12.0f), keys.back());
    // An elevation that is not a number is the deepest night, and the light stays a direction.
    const WaterLook night = DayCycle::look(std::numeric_limits<float>::quiet_NaN(), 12.0f);
    expectLookIsKey(night, keys.front());
    EXPECT_TRUE(std::isnan(night.sunElevation));
    EXPECT_NEAR(length(night.lightDirection), 1.0f, 1e-6f);
    EXPECT_EQ(DayCycle::look(-30.0f, 12.0f).sunElevation, -30.0f);
}

TEST(DayCycle, BetweenKeysBlendsWithSmoothstep) {
    const auto& keys = DayCycle::keys();
    // On a key itself the blend lands on that key.
    const WaterLook atTwelve = DayCycle::look(12.0f, 12.0f);
    EXPECT_FLOAT_EQ(atTwelve.sunColor.x, keys[3].sun.x);
    EXPECT_FLOAT_EQ(atTwelve.exposure, keys[3].exposure);
    EXPECT_FLOAT_EQ(atTwelve.bioluminescence, 0.0f);
    // Halfway between 2 and 12 the smoothstep is 0.5: the mean of the two keys.
    const WaterLook half = DayCycle::look(7.0f, 12.0f);
    EXPECT_FLOAT_EQ(half.sunColor.y, (keys[2].sun.y + keys[3].sun.y) / 2.0f);
    EXPECT_FLOAT_EQ(half.deepColor.z, (keys[2].deep.z + keys[3].deep.z) / 2.0f);
    EXPECT_FLOAT_EQ(half.caustics, (keys[2].caustics + keys[3].caustics) / 2.0f);
    EXPECT_FLOAT_EQ(half.exposure, (keys[2].exposure + keys[3].exposure) / 2.0f);
    // A quarter of the way the smoothstep gives 0.15625, not 0.25.
    const WaterLook quarter = DayCycle::look(-15.0f, 12.0f);
    EXPECT_FLOAT_EQ(quarter.godRays, keys[0].rays + (keys[1].rays - keys[0].rays) * 0.15625f);
    // Brightness follows the light.
    EXPECT_LT(DayCycle::look(-18.0f, 0.0f).brightness(), DayCycle::look(2.0f, 7.0f).brightness());
    EXPECT_LT(DayCycle::look(2.0f, 7.0f).brightness(), DayCycle::look(70.0f, 12.0f).brightness());
}

TEST(DayCycle, LightTurnsWithTheHourAndRefracts) {
    struct Case {
        float hour;
        float3 bearing;
    };
    for (const Case c : {Case{12.0f, {0.0f, 0.0f, -1.0f}}, Case{6.0f, {-1.0f, 0.0f, 0.0f}},
                         Case{18.0f, {1.0f, 0.0f, 0.0f}}}) {
        SCOPED_TRACE(c.hour);
        const float3 light = DayCycle::look(30.0f, c.hour).lightDirection;
        EXPECT_NEAR(length(light), 1.0f, 1e-6f);
        EXPECT_LT(light.y, 0.0f);
        expectNear(normalize(float3(light.x, 0.0f, light.z)), c.bearing, 1e-6f);
    }
    // Refraction: a sun at 30 degrees shines 60 degrees from the zenith in air, about 40.5 under
    // water.
    const float theta = std::asin(std::sin(60.0f * 3.14159265f / 180.0f) / 1.333f);
    EXPECT_NEAR(DayCycle::look(30.0f, 12.0f).lightDirection.y, -std::cos(theta), 1e-5f);
    // Below 3 degrees (night included) the light comes as from 3 degrees, still mostly downward.
    const float3 low = DayCycle::look(3.0f, 9.0f).lightDirection;
    EXPECT_EQ(DayCycle::look(-40.0f, 9.0f).lightDirection, low);
    EXPECT_EQ(DayCycle::look(1.0f, 9.0f).lightDirection, low);
    EXPECT_LT(low.y, -0.6f);
}

TEST(DayCycle, SunElevation) {
    // Midsummer noon at New York's latitude: the sun stands higher than the last key.
    EXPECT_NEAR(DayCycle::sunElevation(172, 12.0f, DayCycle::defaultLatitude), 72.7f, 0.1f);
    EXPECT_GT(DayCycle::look(12.0f, 172, DayCycle::defaultLatitude).sunElevation, 70.0f);
    // Midwinter midnight is deep night.
    EXPECT_LT(DayCycle::sunElevation(355, 0.0f, DayCycle::defaultLatitude), -18.0f);
    // With the sun straight overhead the sine can round past 1: never a NaN.
    for (int day = 1; day <= 366; ++day) {
        const float declination = -23.44f * std::cos(static_cast<float>(day + 10) * 0.017214205f);
        const float elevation = DayCycle::sunElevation(day, 12.0f, declination);
        ASSERT_FALSE(std::isnan(elevation)) << day;
        EXPECT_NEAR(elevation, 90.0f, 0.05f) << day;
        EXPECT_FALSE(std::isnan(DayCycle::look(12.0f, day, declination).lightDirection.x)) << day;
    }
}

TEST(DayCycle, SolarTimeTakesDaylightSavingOff) {
    auto newYork = TimeZone::named("America/New_York");
    ASSERT_TRUE(newYork.has_value());
    struct Case {
        int month, day, hour, minute;
        double second;
        float solarHour;
        int dayOfYear;
    };
    const Case cases[] = {
        {1, 15, 14, 30, 0.0, 14.5f, 15},  // standard time: the clock
        {7, 1, 14, 30, 0.0, 13.5f, 182},  // daylight saving: an hour less
        {7, 1, 0, 30, 0.0, 23.5f, 182},   // the hour before midnight wraps, same day
        {12, 31, 23, 59, 59.5, 23.9998611f, 365},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month * 100 + c.day);
        const Date date = newYork->date(2026, c.month, c.day, c.hour, c.minute, c.second);
        const DayCycle::SolarTime t = DayCycle::solarTime(date, *newYork);
        EXPECT_NEAR(t.hour, c.solarHour, 1e-4f);
        EXPECT_EQ(t.dayOfYear, c.dayOfYear);
    }
    // A zone without daylight saving reads its clock as it is.
    const TimeZone fixed = TimeZone::fixed(2 * 3600);
    const DayCycle::SolarTime t = DayCycle::solarTime(fixed.date(2026, 7, 1, 9, 15), fixed);
    EXPECT_FLOAT_EQ(t.hour, 9.25f);
    EXPECT_EQ(t.dayOfYear, 182);
}

TEST(DayCycle, LookForAMomentUsesItsSolarTime) {
    const TimeZone zone = TimeZone::fixed(-5 * 3600);
    const Date noon = zone.date(2026, 6, 21, 12);
    const WaterLook look = DayCycle::look(noon, zone, DayCycle::defaultLatitude);
    EXPECT_EQ(look, DayCycle::look(12.0f, 172, DayCycle::defaultLatitude));
    EXPECT_EQ(look.sunElevation, DayCycle::sunElevation(noon, zone, DayCycle::defaultLatitude));
}

}  // namespace
}  // namespace quill
