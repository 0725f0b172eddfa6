/*
 * Turns a moment, a place (or the fallback latitude and zone meridian) and a time zone into a
 * SkyState. state reads the local clock fields from the zone. It then derives the sun and moon
 * from days since J2000: first ecliptic longitude, then right ascension and declination, then
 * elevation and azimuth in horizontal. The moon reuses sunEcliptic both for the obliquity and for
 * the sun's longitude, which sets its phase. Every function is a pure calculation; the helpers
 * pass degrees to each other, except right ascension and declination, which travel in radians.
 */
#include "core/SkyClock.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

constexpr double pi64 = 3.14159265358979323846;
constexpr double radiansPerDegree = pi64 / 180.0;
constexpr double degreesPerRadian = 180.0 / pi64;
// Single-precision pi as the scenes use it: one step below the float nearest to pi.
constexpr float floatRadiansPerDegree = 3.1415925f / 180.0f;

// fmod keeps the sign of its input, so −30 first gives −30 and then becomes 330; 725 gives 5.
double normalized(double degrees) {
    double x = std::fmod(degrees, 360.0);
    if (x < 0) x += 360.0;
    return x;
}

// asin that stays defined when rounding pushes its argument a hair past +-1.
double safeAsin(double x) { return std::asin(std::clamp(x, -1.0, 1.0)); }

// Right ascension and declination (radians) to elevation and azimuth (degrees).
SkyClock::SunPosition horizontal(double d, double rightAscension, double declination,
                                 double latitude, double longitude) {
    // Sidereal angle at Greenwich in degrees; it gains about 361 degrees per day, against the
    // sun's 360.
    const double gmst = normalized(280.46061837 + 360.98564736629 * d);
    const double siderealAngle = normalized(longitude + gmst);
    // Hour angle in radians: how far the local sidereal angle has passed the body's right
    // ascension. At 0 the body is on the meridian and stands highest.
    const double h = siderealAngle * radiansPerDegree - rightAscension;
    const double phi = latitude * radiansPerDegree;
    const double elevation = safeAsin(std::sin(phi) * std::sin(declination) +
                                      std::cos(phi) * std::cos(declination) * std::cos(h));
    // The minus on sin(h) turns atan2's angle into one measured clockwise from north. normalized
    // then moves atan2's range of −180...180 into 0...360.
    const double azimuth =
        normalized(std::atan2(-std::sin(h) * std::cos(declination),
                              std::cos(phi) * std::sin(declination) -
                                  std::sin(phi) * std::cos(declination) * std::cos(h)) *
                   degreesPerRadian);
    return {elevation * degreesPerRadian, azimuth};
}

}  // namespace

float3 SkyState::vector(float azimuth, float elevation, float facing) {
    // Angles are taken relative to facing, so a body at azimuth facing + 90 with elevation 0 gives
    // a = 90° and the vector (1, 0, 0).
    const float a = (azimuth - facing) * floatRadiansPerDegree;
    const float e = elevation * floatRadiansPerDegree;
    return {std::sin(a) * std::cos(e), std::sin(e), -std::cos(a) * std::cos(e)};
}

float SkyState::daylight() const {
    // Smoothstep on the sun's height. At −10 degrees t is 0, at 8 it is 1, and at −1 t = 0.5,
    // which gives 0.25 × 2 = 0.5.
    const float t = std::clamp((sunElevation + 10.0f) / 18.0f, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

namespace SkyClock {

// Converts to a Julian day and subtracts J2000's. Unix second 946,728,000 gives 10,957.5 +
// 2,440,587.5 − 2,451,545 = 0.
double daysSinceJ2000(Date date) { return date.unixSeconds / 86400.0 + 2440587.5 - 2451545.0; }

double longitude(const TimeZone& zone, Date date) {
    const int offset = zone.secondsFromGMT(date);
    const int saving = static_cast<int>(zone.daylightSavingTimeOffset(date));
    // Removing the saving keeps the meridian fixed through the year. An offset of +3600 with no
    // saving gives 15 degrees east.
    return static_cast<double>(offset - saving) / 3600.0 * 15.0;
}

SkyState state(Date date, const std::optional<Place>& place, const TimeZone& zone) {
    SkyState s;
    s.date = date;
    // The coordinates are stored before the sun and moon are computed, because both calculations
    // below read s.latitude and s.longitude.
    if (place) {
        s.latitude = place->latitude;
        s.longitude = place->longitude;
    } else {
        s.latitude = defaultLatitude;
        s.longitude = longitude(zone, date);
    }
    const CalendarComponents local = zone.components(date);
    s.hour = static_cast<float>(local.hour) + static_cast<float>(local.minute) / 60.0f +
             static_cast<float>(local.second) / 3600.0f;
    s.dayOfYear = local.dayOfYear;

    const SunPosition sun = sunPosition(date, s.latitude, s.longitude);
    const MoonPosition moon = moonPosition(date, s.latitude, s.longitude);
    s.sunElevation = static_cast<float>(sun.elevation);
    s.sunAzimuth = static_cast<float>(sun.azimuth);
    s.moonElevation = static_cast<float>(moon.elevation);
    s.moonAzimuth = static_cast<float>(moon.azimuth);
    s.moonPhase = static_cast<float>(moon.age);
    s.moonIllumination = static_cast<float>(moon.illumination);
    return s;
}

SkyState state(float hour, Date on, const std::optional<Place>& place, const TimeZone& zone) {
    const Date start = zone.startOfDay(on);
    // The hour is added as elapsed seconds: 6.5 gives 23,400 seconds after the day's start.
    return state(start.addingTimeInterval(static_cast<double>(hour) * 3600.0), place, zone);
}

Ecliptic sunEcliptic(double d) {
    // The sun's mean longitude, with g as its mean anomaly. The sine terms then add the correction
    // for the elliptical orbit to reach the true ecliptic longitude lambda.
    const double meanLongitude = normalized(280.46 + 0.9856474 * d);
    const double g = normalized(357.528 + 0.9856003 * d) * radiansPerDegree;
    const double lambda =
        normalized(meanLongitude + 1.915 * std::sin(g) + 0.020 * std::sin(2.0 * g));
    // The obliquity shrinks slowly with d: by 0.0000004 degrees a day, about 0.015 degrees a
    // century.
    const double epsilon = 23.439 - 0.0000004 * d;
    return {lambda, epsilon};
}

SunPosition sunPosition(Date date, double latitude, double longitude) {
    const double d = daysSinceJ2000(date);
    const Ecliptic ecliptic = sunEcliptic(d);
    const double lambda = ecliptic.longitude * radiansPerDegree;
    const double epsilon = ecliptic.obliquity * radiansPerDegree;
    const double rightAscension =
        std::atan2(std::sin(lambda) * std::cos(epsilon), std::cos(lambda));
    const double declination = safeAsin(std::sin(epsilon) * std::sin(lambda));
    return horizontal(d, rightAscension, declination, latitude, longitude);
}

MoonPosition moonPosition(Date date, double latitude, double longitude) {
    const double d = daysSinceJ2000(date);
    // The mean longitude, anomaly and argument of latitude advance about 13 degrees a day. Only
    // one correction term is applied to longitude and only one to latitude (beta).
    const double meanLongitude = normalized(218.316 + 13.176396 * d);
    const double meanAnomaly = normalized(134.963 + 13.064993 * d);
    const double argument = normalized(93.272 + 13.22935 * d);

    const double lambdaDegrees =
        normalized(meanLongitude + 6.289 * std::sin(meanAnomaly * radiansPerDegree));
    const double lambda = lambdaDegrees * radiansPerDegree;
    const double beta = 5.128 * std::sin(argument * radiansPerDegree) * radiansPerDegree;

    const Ecliptic sun = sunEcliptic(d);
    const double epsilon = sun.obliquity * radiansPerDegree;
    const double rightAscension =
        std::atan2(std::sin(lambda) * std::cos(epsilon) - std::tan(beta) * std::sin(epsilon),
                   std::cos(lambda));
    const double declination = safeAsin(std::sin(beta) * std::cos(epsilon) +
                                        std::cos(beta) * std::sin(epsilon) * std::sin(lambda));
    const SunPosition position = horizontal(d, rightAscension, declination, latitude, longitude);

    // Elongation is the angle from the sun to the moon along the ecliptic. At 180 it gives age 0.5
    // and illumination (1 − (−1)) / 2 = 1. At 90 it gives age 0.25 and illumination 0.5.
    const double elongation = normalized(lambdaDegrees - sun.longitude);
    return {position.elevation, position.azimuth, elongation / 360.0,
            (1.0 - std::cos(elongation * radiansPerDegree)) / 2.0};
}

}  // namespace SkyClock

}  // namespace quill
