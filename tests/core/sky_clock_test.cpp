/*
 * Tests the place record and the sky clock, which turns a date, an optional place and a time zone
 * into a SkyState of sun and moon positions, local hour and day of year. Place truncates
 * coordinates toward zero to four decimals when constructed, checks their range, and reads from
 * JSON only when all three keys are present. Without a place, the state takes defaultLatitude and
 * a longitude from the zone's standard offset. The zone helper falls back to UTC after a failed
 * expectation so the remaining checks still run.
 */
#include "core/SkyClock.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quill {
namespace {

TimeZone zone(const char* name) {
    auto tz = TimeZone::named(name);
    EXPECT_TRUE(tz.has_value()) << name;
    return tz.value_or(TimeZone::utc());
}

Date utc(int year, int month, int day, int hour, int minute = 0) {
    return TimeZone::utc().date(year, month, day, hour, minute);
}

TEST(Place, TruncatesTowardZeroToFourDecimals) {
    // Toward zero: 40.712776 becomes 40.7127 and -74.005974 becomes -74.0059, so the negative
    // value moves up.
    const Place nyc("New York", 40.712776, -74.005974);
    EXPECT_EQ(nyc.name, "New York");
    EXPECT_DOUBLE_EQ(nyc.latitude, 40.7127);
    EXPECT_DOUBLE_EQ(nyc.longitude, -74.0059);
    EXPECT_DOUBLE_EQ(Place::truncated(1.23456789, 2), 1.23);
    // -0.99999 at zero decimals gives 0, not the -1 that flooring would.
    EXPECT_DOUBLE_EQ(Place::truncated(-0.99999, 0), 0.0);
}

TEST(Place, Validity) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double latitude, longitude;
        bool valid;
    };
    const Case cases[] = {
        {90, 180, true},    {-90, -180, true}, {0, 0, true},    {90.0001, 0, false},
        {0, -180.5, false}, {nan, 0, false},   {0, nan, false}, {-91, 10, false},
    };
    for (const Case& c : cases) {
        Place p;
        p.latitude = c.latitude;
        p.longitude = c.longitude;
        EXPECT_EQ(p.isValid(), c.valid) << c.latitude << ", " << c.longitude;
    }
}

TEST(Place, JsonNeedsAllThreeKeysAndKeepsCoordinates) {
    Place stored;
    stored.name = "Oslo";
    stored.latitude = 59.912345678;  // more decimals than construction would leave
    stored.longitude = 10.75;
    // fromJson keeps the stored decimals instead of truncating again.
    const auto back = Place::fromJson(stored.toJson());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, stored);

    for (const char* text :
         {R"({"latitude": 1, "longitude": 2})", R"({"name": "x", "longitude": 2})",
          R"({"name": "x", "latitude": "1", "longitude": 2})",
          R"({"name": 3, "latitude": 1, "longitude": 2})", "null", "[1, 2]"}) {
        EXPECT_FALSE(Place::fromJson(nlohmann::json::parse(text)).has_value()) << text;
    }
}

TEST(SkyClock, DatedSunAndMoon) {
    // Noon UTC on the first day of 2000 is day zero.
    EXPECT_EQ(SkyClock::daysSinceJ2000(utc(2000, 1, 1, 12)), 0.0);

    const auto sun = SkyClock::sunPosition(utc(2024, 6, 21, 12), 51.5, 0);
    EXPECT_NEAR(sun.elevation, 61.9, 0.1);
    EXPECT_NEAR(sun.azimuth, 179.1, 0.1);
    const auto moon = SkyClock::moonPosition(utc(2024, 6, 21, 12), 51.5, 0);
    EXPECT_NEAR(moon.age, 0.478, 0.002);
    EXPECT_NEAR(moon.illumination, 0.995, 0.002);

    // At the equator at noon near the March equinox the sun stands close to overhead.
    EXPECT_NEAR(SkyClock::sunPosition(utc(2024, 3, 20, 12), 0, 0).elevation, 88.2, 0.1);

    // The sun at the December solstice: declination near -23.44, so at latitude 0 and local
    // noon it stands about 66.6 degrees high, due south.
    const auto december = SkyClock::sunPosition(utc(2024, 12, 21, 12), 0, -0.6);
    EXPECT_NEAR(december.elevation, 90 - 23.44, 0.3);
    EXPECT_NEAR(december.azimuth, 180, 2.0);
    // Near 09:20 UTC at the December solstice the sun's ecliptic longitude reaches 270 degrees.
    const auto ecliptic = SkyClock::sunEcliptic(SkyClock::daysSinceJ2000(utc(2024, 12, 21, 9, 20)));
    EXPECT_NEAR(ecliptic.longitude, 270, 0.05);
    EXPECT_NEAR(ecliptic.obliquity, 23.43535, 0.0001);

    // The state carries the same values in single precision.
    const SkyState s =
        SkyClock::state(utc(2024, 6, 21, 12), Place("London", 51.5, 0), TimeZone::utc());
    // Exact equality: the state's floats equal the double results cast to float.
    EXPECT_EQ(s.sunElevation, static_cast<float>(sun.elevation));
    EXPECT_EQ(s.moonPhase, static_cast<float>(moon.age));
    EXPECT_EQ(s.latitude, 51.5);
    EXPECT_EQ(s.longitude, 0.0);
}

TEST(SkyClock, PolarDayAndNight) {
    struct Case {
        double latitude;
        int month;
        bool sunUp;  // all day long
    };
    const Case cases[] = {
        {69.65, 6, true},
        {69.65, 12, false},  // Tromso: midnight sun, polar night
        {-80.0, 12, true},
        {-80.0, 6, false},  // the far south, the other way round
    };
    for (const Case& c : cases) {
        for (int hour = 0; hour < 24; ++hour) {
            // At every hour of the 21st, the sun's elevation must stay on one side of the horizon
            // and its azimuth within [0, 360).
            const auto sun = SkyClock::sunPosition(utc(2024, c.month, 21, hour), c.latitude, 18.96);
            EXPECT_EQ(sun.elevation > 0, c.sunUp)
                << c.latitude << " month " << c.month << " " << hour;
            EXPECT_GE(sun.azimuth, 0);
            EXPECT_LT(sun.azimuth, 360);
        }
    }
    // Elevation stays defined at the poles and with the sun straight overhead.
    for (double latitude : {90.0, -90.0}) {
        const auto sun = SkyClock::sunPosition(utc(2024, 6, 21, 0), latitude, 0);
        EXPECT_TRUE(std::isfinite(sun.elevation));
        EXPECT_TRUE(std::isfinite(sun.azimuth));
    }
}

TEST(SkyClock, StandardMeridianWithoutPlace) {
    const Date summer = utc(2024, 7, 1, 12);
    const Date winter = utc(2024, 1, 15, 12);
    struct Case {
        const char* zone;
        Date at;
        double longitude;
    };
    // Longitude is the standard offset in hours times 15: Etc/GMT-1 is one hour east, so 15, and
    // Kolkata's 5.5 hours give 82.5. New York gives -75 in both seasons and Sydney 150 in January,
    // its summer, so daylight saving is not added.
    const Case cases[] = {
        {"Etc/GMT-1", summer, 15},         {"America/New_York", summer, -75},
        {"America/New_York", winter, -75}, {"Europe/Oslo", summer, 15},
        {"Australia/Sydney", winter, 150}, {"Asia/Kolkata", summer, 82.5},
        {"Europe/Dublin", winter, 0},      {"Europe/Dublin", summer, 0},
    };
    for (const Case& c : cases) {
        const SkyState s = SkyClock::state(c.at, std::nullopt, zone(c.zone));
        EXPECT_EQ(s.latitude, SkyClock::defaultLatitude) << c.zone;
        EXPECT_EQ(s.longitude, c.longitude) << c.zone;
    }
    // A fixed offset of 3600 seconds is one hour, hence 15 degrees.
    EXPECT_EQ(SkyClock::longitude(TimeZone::fixed(3600), summer), 15.0);
}

TEST(SkyClock, LocalHourAndDayOfYear) {
    const TimeZone oslo = zone("Europe/Oslo");
    // 2024-12-31 22:45:36Z is 23:45:36 in Oslo, day 366 of a leap year.
    const SkyState late =
        SkyClock::state(utc(2024, 12, 31, 22, 45).addingTimeInterval(36), std::nullopt, oslo);
    EXPECT_EQ(late.dayOfYear, 366);
    // 23:45:36 is 23 + 45/60 + 36/3600 = 23.76 hours.
    EXPECT_FLOAT_EQ(late.hour, 23.76f);
    // An hour later it is already midnight in Oslo, so the day wraps to 1.
    EXPECT_EQ(SkyClock::state(utc(2024, 12, 31, 23), std::nullopt, oslo).dayOfYear, 1);

    // Given an hour, the state uses it as is and moves the date to that local time on the same
    // Oslo day.
    const SkyState preview = SkyClock::state(12.5f, utc(2024, 6, 3, 4), std::nullopt, oslo);
    EXPECT_EQ(preview.hour, 12.5f);
    EXPECT_EQ(preview.date, oslo.date(2024, 6, 3, 12, 30));

    // On a day when clocks go forward, plain hours from midnight run one hour ahead of the clock.
    const SkyState changeDay = SkyClock::state(12.0f, utc(2024, 3, 31, 15), std::nullopt, oslo);
    EXPECT_EQ(changeDay.hour, 13.0f);
}

TEST(SkyState, DaylightAndDirections) {
    struct Case {
        float elevation, daylight;
    };
    // Daylight ramps between -10 and 8 degrees of sun elevation, reaching 0 and 1 there. -1 is the
    // midpoint of that range, so it gives 0.5.
    for (const Case& c : {Case{-90, 0}, Case{-10, 0}, Case{-1, 0.5f}, Case{8, 1}, Case{60, 1}}) {
        SkyState s;
        s.sunElevation = c.elevation;
        EXPECT_EQ(s.daylight(), c.daylight) << c.elevation;
    }
    SkyState s;
    s.sunElevation = 0;
    EXPECT_GT(s.daylight(), 0.0f);
    EXPECT_LT(s.daylight(), 1.0f);

    struct Direction {
        float azimuth, elevation, facing;
        float3 expected;
    };
    // Axes are seen from the facing direction: -z straight ahead, x to the right, y up. Facing
    // 180, an azimuth of 270 lies to the right.
    const Direction directions[] = {
        {180, 0, 180, {0, 0, -1}},  // straight ahead
        {270, 0, 180, {1, 0, 0}},   // to the right
        {90, 0, 180, {-1, 0, 0}},   // to the left
        {0, 0, 180, {0, 0, 1}},     // behind
        {33, 90, 0, {0, 1, 0}},     // overhead, whatever the azimuth
    };
    for (const Direction& d : directions) {
        const float3 v = SkyState::vector(d.azimuth, d.elevation, d.facing);
        EXPECT_NEAR(v.x, d.expected.x, 1e-6f) << d.azimuth;
        EXPECT_NEAR(v.y, d.expected.y, 1e-6f) << d.azimuth;
        EXPECT_NEAR(v.z, d.expected.z, 1e-6f) << d.azimuth;
    }
    s.moonAzimuth = 270;
    s.moonElevation = 0;
    // moonVector builds the same vector from the moon's azimuth and elevation.
    EXPECT_EQ(s.moonVector(180), SkyState::vector(270, 0, 180));
}

}  // namespace
}  // namespace quill
