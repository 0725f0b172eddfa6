#pragma once
// The Earth from orbit: where the sun stands over the Earth at a moment, and the camera that
// circles it on a slow inclined orbit (or looks at the whole globe from further out).
//
// Earth-fixed frame: the Earth is the unit sphere, +z points to the north pole, +x to latitude 0 /
// longitude 0, +y to latitude 0 / longitude 90 degrees east. Angles in the interfaces are degrees.
// The sun and the ground track are computed in double precision; what goes to the shader is float.

#include <string_view>

#include "core/CameraFrame.h"
#include "core/Date.h"
#include "core/Math.h"

namespace quill {

namespace EarthGeometry {

// The point of a latitude and longitude on the unit sphere: (cos lat cos lon, cos lat sin lon,
// sin lat), computed in double and rounded to float.
float3 unit(double latitude, double longitude);

}  // namespace EarthGeometry

namespace EarthSun {

struct Point {
    double latitude;   // degrees, north positive
    double longitude;  // degrees east, in (-180, 180]
};

// The point on the Earth where the sun stands overhead at a moment.
Point subsolarPoint(Date date);
// The unit vector from the Earth's centre toward the subsolar point.
float3 direction(Date date);

}  // namespace EarthSun

// A pose of the orbiting camera (or the globe view), in Earth radii.
struct EarthCamera : CameraFrame {
    // A double-precision vector of the ground track.
    struct Vector {
        double x = 0, y = 0, z = 0;
        friend constexpr bool operator==(const Vector&, const Vector&) = default;
    };
    struct Track {
        Vector point;    // on the unit sphere, under the camera
        Vector heading;  // unit direction of travel
    };

    // Height of the orbit above the ground.
    static constexpr float altitude = 0.251138f;
    // Inclination of the orbit (51.6 degrees), with its sine and cosine.
    static constexpr double inclination = 0.9005898940290741;
    static constexpr double sinInclination = 0.7836934573258398;
    static constexpr double cosInclination = 0.6211477802783103;
    // The orbit is this many times slower than a real one of 5560 s.
    static constexpr double slowdown = 12;
    // Radians of orbit per second of scene clock: 2 pi / (5560 x 12).
    static constexpr double angularRate = 9.41724416543703e-5;
    // The track never goes beyond these latitudes (degrees).
    static constexpr double trackLatitudeLimit = 50;

    // The ground track at a scene clock: it passes over the user's longitude at clock 0, at the
    // user's latitude limited to -50...50 degrees.
    static Track groundTrack(double clock, double latitude, double longitude);

    // The camera of a display. View "globe" looks at the whole globe from three radii out, the
    // user's side of it (other displays 100 degrees west and east); any other view flies the
    // orbit, looking about 45 degrees down to the side of the track (other displays turned
    // 1.2 radians toward or against the direction of travel). Parallax turns the camera a little.
    static EarthCamera pose(std::string_view view, double clock, int display, double latitude,
                            double longitude, float2 parallax);
};

}  // namespace quill
