#pragma once
// The sun and the moon for a moment and a place, from low-precision textbook formulas (about a
// degree): SkyState is what scenes light themselves by, SkyClock computes it.
//
// Angles are degrees; azimuths run clockwise from north (0 <= azimuth < 360); elevations are
// negative below the horizon. No refraction or parallax is applied.

#include <optional>

#include "core/Date.h"
#include "core/Math.h"
#include "core/Place.h"
#include "core/TimeZone.h"

namespace quill {

struct SkyState {
    Date date;          // the moment
    float hour = 0;     // local clock time: hour + minute / 60 + second / 3600
    int dayOfYear = 1;  // 1 for the first of January
    float sunElevation = 0;
    float sunAzimuth = 0;
    float moonElevation = 0;
    float moonAzimuth = 0;
    float moonPhase = 0;         // 0 new, 0.25 first quarter, 0.5 full, 0.75 last quarter
    float moonIllumination = 0;  // lit fraction of the disc, 0...1
    double latitude = 0;         // the coordinates actually used
    double longitude = 0;

    // Direction toward a body in scene space: +y up, the camera looking along -z toward the
    // compass direction `facing`. A body at azimuth == facing lies straight ahead (0, 0, -1),
    // at facing + 90 to the right (+x).
    static float3 vector(float azimuth, float elevation, float facing);
    float3 sunVector(float facing) const { return vector(sunAzimuth, sunElevation, facing); }
    float3 moonVector(float facing) const { return vector(moonAzimuth, moonElevation, facing); }

    // 0 with the sun 10 degrees or more below the horizon, 1 from 8 degrees above, smooth between
    // (0.5 at -1 degree).
    float daylight() const;

    friend bool operator==(const SkyState&, const SkyState&) = default;
};

namespace SkyClock {

// Latitude used when no place is set (degrees north).
inline constexpr double defaultLatitude = 40.7;

struct SunPosition {
    double elevation;
    double azimuth;
};

struct MoonPosition {
    double elevation;
    double azimuth;
    double age;           // elongation from the sun as a fraction of a turn (the phase)
    double illumination;  // lit fraction of the disc
};

struct Ecliptic {
    double longitude;  // the sun's ecliptic longitude
    double obliquity;  // obliquity of the ecliptic
};

// Days since J2000.0 (2000-01-01 12:00 UTC), fractional.
double daysSinceJ2000(Date date);

// The longitude of the zone's standard meridian at a date: its offset from GMT without daylight
// saving, at 15 degrees an hour. A zone at UTC-5 in summer time gives -75.
double longitude(const TimeZone& zone, Date date);

// The sky at a moment; without a place at latitude 40.7 on the zone's standard meridian.
SkyState state(Date date, const std::optional<Place>& place, const TimeZone& zone);

// The sky at a clock hour of the date's local day: the start of that day plus `hour` hours of
// plain seconds (so on a day when the clocks change, the wall-clock hour differs by the change).
SkyState state(float hour, Date on, const std::optional<Place>& place, const TimeZone& zone);

SunPosition sunPosition(Date date, double latitude, double longitude);
MoonPosition moonPosition(Date date, double latitude, double longitude);
Ecliptic sunEcliptic(double daysSinceJ2000);

}  // namespace SkyClock

}  // namespace quill
