/*
 * Converts a moment and a place into sky orientation. siderealDegrees turns a time and longitude
 * into a sidereal angle. horizontal turns any equatorial point into elevation and azimuth for that
 * angle and a latitude. axes runs three fixed equatorial directions through horizontal to get
 * scene vectors. bestView solves in closed form for a sidereal time and facing that place the
 * galactic centre well.
 */
#include "scenes/grove/CelestialFrame.h"

#include <cmath>
#include <numbers>

#include "core/SkyClock.h"

namespace quill {

namespace CelestialFrame {

namespace {

constexpr double radiansPerDegree = std::numbers::pi / 180;
constexpr double degreesPerRadian = 180 / std::numbers::pi;

// sin 26 degrees, and -sin and cos of the galactic centre's declination.
constexpr double sin26 = 0.43837114678907746;
constexpr double centerMinusSinDec = 0.4838323584079939;
constexpr double centerCosDec = 0.8751606989332636;

// An angle in degrees brought into [0, 360).
double wrapDegrees(double degrees) {
    // fmod keeps the dividend's sign, so -30 gives -30, which is then shifted to 330.
    const double d = std::fmod(degrees, 360.0);
    return d < 0 ? d + 360 : d;
}

}  // namespace

double siderealDegrees(Date date, double longitude) {
    // 2440587.5 is the Julian day of the Unix epoch.
    const double julianDay = date.unixSeconds / 86400 + 2440587.5;
    return wrapDegrees(longitude + (julianDay - 2451545) * 360.98564736629 + 280.46061837);
}

Horizontal horizontal(double ra, double dec, double sidereal, double latitude) {
    const double h = (sidereal - ra) * radiansPerDegree, d = dec * radiansPerDegree,
                 phi = latitude * radiansPerDegree;
    // The sine of the elevation, from the spherical law of cosines on hour angle h.
    const double s = std::sin(d) * std::sin(phi) + std::cos(h) * std::cos(d) * std::cos(phi);
    const double elevation = std::asin(clamp(s, -1.0, 1.0)) * degreesPerRadian;
    const double azimuth =
        std::atan2(-std::sin(h) * std::cos(d),
                   std::sin(d) * std::cos(phi) - std::cos(h) * std::cos(d) * std::sin(phi));
    return {elevation, wrapDegrees(azimuth * degreesPerRadian)};
}

std::array<float3, 3> axes(double sidereal, double latitude, float facing) {
    auto axis = [&](double ra, double dec) {
        const Horizontal p = horizontal(ra, dec, sidereal, latitude);
        return SkyState::vector(static_cast<float>(p.azimuth), static_cast<float>(p.elevation),
                                facing);
    };
    return {axis(0, 0), axis(90, 0), axis(0, 90)};
}

BestView bestView(double latitude, double clock) {
    const double lat = clamp(latitude, -60.0, 45.0);
    const double phi = lat * radiansPerDegree;
    // `c` is the cosine of the hour angle at which the centre stands 26 degrees high. When c ≥ 1
    // the centre never climbs that far, so it is shown at its meridian transit. When c < -1 it is
    // clamped to -1, giving an hour angle of 180.
    const double c = (std::sin(phi) * centerMinusSinDec + sin26) / (std::cos(phi) * centerCosDec);
    const double hourAngle = c >= 1 ? 0 : std::acos(std::fmax(c, -1.0)) * degreesPerRadian;
    const double sidereal =
        galacticCenter.ra + hourAngle + 6 * std::sin(2 * std::numbers::pi * clock / 1200);
    float facing = 180;
    // Only an hour angle of exactly 0 keeps the southward facing.
    if (hourAngle != 0) {
        const double h = hourAngle * radiansPerDegree;
        const double azimuth =
            std::atan2(-centerCosDec * std::sin(h), -centerMinusSinDec * std::cos(phi) -
                                                        centerCosDec * std::sin(phi) * std::cos(h));
        facing = static_cast<float>(wrapDegrees(azimuth * degreesPerRadian));
    }
    return {sidereal, lat, facing};
}

}  // namespace CelestialFrame

}  // namespace quill
