#pragma once
// CelestialFrame: where the equatorial sky stands in the Desert Night Sky scene. The scene's sky
// map is drawn in equatorial coordinates (right ascension, declination); each frame it is turned
// into the view by three axes, computed here from a sidereal time and a latitude, either the real
// ones of the user's place and time or a "best view" that keeps the Milky Way's bright core
// standing over the dunes. Pure functions; nothing here allocates.
//
// Angles are degrees: azimuth from north through east, elevation above the horizon, right
// ascension and declination of the equatorial frame, sidereal time as an angle.

#include <array>

#include "core/Date.h"
#include "core/Math.h"

namespace quill {

namespace CelestialFrame {

struct Equatorial {
    double ra = 0;
    double dec = 0;
};

// The centre of the galaxy and the galactic north pole.
inline constexpr Equatorial galacticCenter{266.405, -28.936};
inline constexpr Equatorial galacticPole{192.859, 27.128};

struct Horizontal {
    double elevation = 0;
    double azimuth = 0;  // 0 <= azimuth < 360
};

// A sky orientation that shows the galactic centre well.
struct BestView {
    double sidereal = 0;
    double latitude = 0;
    float facing = 0;  // the azimuth the view faces

    friend constexpr bool operator==(const BestView&, const BestView&) = default;
};

// Local sidereal time at a moment and a longitude (degrees east), in [0, 360):
// 280.46061837 + 360.98564736629 per day since J2000.0 (JD 2451545) plus the longitude.
double siderealDegrees(Date date, double longitude);

// Where a point of the equatorial sky stands for a sidereal time and a latitude. The arc sine's
// argument is clamped to [-1, 1], so rounding never makes an elevation NaN.
Horizontal horizontal(double ra, double dec, double sidereal, double latitude);

// The equatorial frame in scene space (the SkyState::vector convention: +y up, -z the compass
// direction `facing`): x toward (ra 0, dec 0), y toward (ra 90, dec 0), z toward the north
// celestial pole. Horizontal positions in double precision, the vectors in single.
std::array<float3, 3> axes(double sidereal, double latitude, float facing);

// A sidereal time and facing that show the galactic centre 26 degrees above the horizon (or at
// its highest where it never climbs that far), for a latitude clamped to -60...45; the sidereal
// time sways by 6 degrees over 1200 seconds of the scene clock. Facing south (180) when the
// centre is shown at its highest, otherwise the centre's azimuth.
BestView bestView(double latitude, double clock);

}  // namespace CelestialFrame

}  // namespace quill
