// The Earth from orbit: the subsolar point, the orbit's ground track and the camera poses.

#include "core/Earth.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/TimeZone.h"
#include "tests/support/GeometryChecks.h"

namespace quill {
namespace {

using test::expectNear;

constexpr double radiansPerDegree = 3.14159265358979323846 / 180.0;

Date utc(int year, int month, int day, int hour) {
    return TimeZone::utc().date(year, month, day, hour, 0);
}

double latitudeOf(EarthCamera::Vector p) { return std::asin(p.z) / radiansPerDegree; }
double longitudeOf(EarthCamera::Vector p) { return std::atan2(p.y, p.x) / radiansPerDegree; }

TEST(EarthGeometry, UnitPoints) {
    expectNear(EarthGeometry::unit(0, 0), {1, 0, 0}, 1e-7f);
    expectNear(EarthGeometry::unit(0, 90), {0, 1, 0}, 1e-7f);
    expectNear(EarthGeometry::unit(0, 180), {-1, 0, 0}, 1e-7f);
    expectNear(EarthGeometry::unit(90, 123), {0, 0, 1}, 1e-7f);
    expectNear(EarthGeometry::unit(-45, -90), {0, -std::sqrt(0.5f), -std::sqrt(0.5f)}, 1e-7f);
}

TEST(EarthSun, SubsolarPointAtTheSolsticeAndTheEquinox) {
    struct Case {
        Date date;
        double latitude, longitude;
    };
    for (const Case& c :
         {Case{utc(2026, 6, 21, 12), 23.44, 0.46}, Case{utc(2026, 3, 20, 12), -0.04, 1.87}}) {
        const EarthSun::Point p = EarthSun::subsolarPoint(c.date);
        EXPECT_NEAR(p.latitude, c.latitude, 0.005);
        EXPECT_NEAR(p.longitude, c.longitude, 0.005);
        expectNear(EarthSun::direction(c.date), EarthGeometry::unit(p.latitude, p.longitude), 0);
    }
}

// Hour by hour over a year (and across the date line at midnight UTC), the longitude stays in
// (-180, 180] and the latitude within the tropics; the sun moves west about 15 degrees an hour.
TEST(EarthSun, LongitudeStaysInRangeOverAYear) {
    const Date start = utc(2026, 1, 1, 0);
    double previous = EarthSun::subsolarPoint(start).longitude;
    for (int hour = 1; hour <= 365 * 24; ++hour) {
        const EarthSun::Point p = EarthSun::subsolarPoint(start.addingTimeInterval(hour * 3600.0));
        ASSERT_GT(p.longitude, -180.0) << hour;
        ASSERT_LE(p.longitude, 180.0) << hour;
        ASSERT_LE(std::fabs(p.latitude), 23.45) << hour;
        const double step = std::remainder(previous - p.longitude, 360.0);
        ASSERT_NEAR(step, 15.0, 0.1) << hour;
        previous = p.longitude;
    }
}

// At clock 0 the track is over the user's longitude, at the user's latitude limited to +-50.
TEST(EarthCamera, GroundTrackStartsOverTheUser) {
    struct Case {
        double latitude, longitude, trackLatitude;
    };
    const Case cases[] = {{40.7, -74.0, 40.7}, {-33.9, 151.2, -33.9}, {0, 0, 0},
                          {60, 10.75, 50},     {-60, -70, -50},       {89, 179.5, 50},
                          {-50, 30, -50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.latitude << ", " << c.longitude);
        const EarthCamera::Track track = EarthCamera::groundTrack(0, c.latitude, c.longitude);
        EXPECT_NEAR(latitudeOf(track.point), c.trackLatitude, 1e-9);
        EXPECT_NEAR(longitudeOf(track.point), c.longitude, 1e-9);
        const auto [h, p] = std::pair(track.heading, track.point);
        EXPECT_NEAR(h.x * h.x + h.y * h.y + h.z * h.z, 1, 1e-12);
        EXPECT_NEAR(h.x * p.x + h.y * p.y + h.z * p.z, 0, 1e-3);
        EXPECT_GT(h.x * -p.y + h.y * p.x, 0) << "travels eastward";
    }
    // One orbit takes 5560 s x 12 of scene clock and never passes 51.6 degrees.
    const double period = 2 * 3.14159265358979323846 / EarthCamera::angularRate;
    EXPECT_NEAR(period, 5560 * 12, 1e-6);
    const EarthCamera::Track later = EarthCamera::groundTrack(period, 60, 10);
    EXPECT_NEAR(latitudeOf(later.point), 50, 1e-6);
    for (double t = 0; t < period; t += 600)
        ASSERT_LE(std::fabs(latitudeOf(EarthCamera::groundTrack(t, 60, 10).point)), 51.6 + 1e-9);
}

// Display 0 looks to the side of the track, about 45 degrees down; odd displays are turned
// 1.2 rad toward the direction of travel, other even ones 1.2 rad the other way.
TEST(EarthCamera, OrbitPosesPerDisplay) {
    const EarthCamera::Track track = EarthCamera::groundTrack(0, 40.7, -74);
    const float3 n(static_cast<float>(track.point.x), static_cast<float>(track.point.y),
                   static_cast<float>(track.point.z));
    const float3 h(static_cast<float>(track.heading.x), static_cast<float>(track.heading.y),
                   static_cast<float>(track.heading.z));
    struct Case {
        int display;
        float yaw;
    };
    for (const Case& c :
         {Case{0, 0}, Case{1, 1.2f}, Case{2, -1.2f}, Case{3, 1.2f}, Case{4, -1.2f}}) {
        SCOPED_TRACE(testing::Message() << "display " << c.display);
        const EarthCamera camera = EarthCamera::pose("orbit", 0, c.display, 40.7, -74, {0, 0});
        expectNear(camera.position, n * 1.251138f, 1e-6f);
        EXPECT_NEAR(dot(camera.forward, n), std::sin(-0.78f), 1e-3f);  // the heading is a chord
        const float3 level = normalize(camera.forward - dot(camera.forward, n) * n);
        EXPECT_NEAR(dot(level, h), std::sin(c.yaw), 1e-4f);
        EXPECT_NEAR(length(camera.right), 1, 1e-6f);
        EXPECT_NEAR(dot(camera.right, camera.forward), 0, 1e-6f);
        EXPECT_NEAR(dot(camera.up, camera.forward), 0, 1e-6f);
        EXPECT_GT(dot(camera.up, n), 0);
    }
    // Parallax turns the view a little, and unknown views fly the orbit too.
    EXPECT_NE(EarthCamera::pose("orbit", 0, 0, 40.7, -74, {1, 1}),
              EarthCamera::pose("orbit", 0, 0, 40.7, -74, {0, 0}));
    EXPECT_EQ(EarthCamera::pose("moon", 500, 1, 40.7, -74, {0, 0}),
              EarthCamera::pose("orbit", 500, 1, 40.7, -74, {0, 0}));
}

// The globe from three radii: the user's side (at 0.6 of the latitude), other displays 100
// degrees west (odd) and east (even) of display 0.
TEST(EarthCamera, GlobePosesPerDisplay) {
    for (const auto& [display, longitude] :
         {std::pair{0, 10.0}, std::pair{1, -90.0}, std::pair{2, 110.0}}) {
        const EarthCamera camera = EarthCamera::pose("globe", 1234, display, 50, 10, {0, 0});
        expectNear(camera.position, 3.0f * EarthGeometry::unit(30, longitude), 1e-5f);
        expectNear(camera.forward, -camera.position / 3.0f, 0);
        EXPECT_NEAR(camera.right.z, 0, 1e-7f);
        EXPECT_GT(camera.up.z, 0);
    }
    expectNear(EarthCamera::pose("globe", 0, 0, 50, 10, {1, -1}).position,
               3.0f * EarthGeometry::unit(27, 14), 1e-5f);
}

}  // namespace
}  // namespace quill
