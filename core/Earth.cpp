/*
 * Finds where the sun stands over the Earth and poses the orbit and globe cameras in the
 * Earth-fixed frame. subsolarPoint turns SkyClock's ecliptic longitude and obliquity into right
 * ascension and declination, then subtracts sidereal time to find the longitude beneath the sun.
 * groundTrack places an inclined circular orbit so that it crosses the user's place at clock 0 and
 * moves it at angularRate. pose builds the globe view from latitude and longitude alone, or frames
 * a camera over that track.
 */
#include "core/Earth.h"

#include <algorithm>
#include <cmath>

#include "core/DisplaySide.h"
#include "core/SkyClock.h"

namespace quill {

namespace {

constexpr double pi64 = 3.14159265358979323846;
constexpr double radiansPerDegree = pi64 / 180.0;
constexpr double degreesPerRadian = 180.0 / pi64;

using Vector = EarthCamera::Vector;

// Turns angle u within the orbit plane by the inclination, then by the node's longitude about z,
// so z = sin u sin i.
Vector orbitPoint(double u, double node) {
    const double cu = std::cos(u), su = std::sin(u);
    const double cn = std::cos(node), sn = std::sin(node);
    return {cu * cn - su * EarthCamera::cosInclination * sn,
            cu * sn + su * EarthCamera::cosInclination * cn, su * EarthCamera::sinInclination};
}

Vector normalized(Vector v) {
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / n, v.y / n, v.z / n};
}

float3 toFloat(Vector v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

}  // namespace

float3 EarthGeometry::unit(double latitude, double longitude) {
    const double phi = latitude * radiansPerDegree, lambda = longitude * radiansPerDegree;
    return toFloat(
        {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)});
}

EarthSun::Point EarthSun::subsolarPoint(Date date) {
    const double d = SkyClock::daysSinceJ2000(date);
    const SkyClock::Ecliptic ecliptic = SkyClock::sunEcliptic(d);
    const double lambda = ecliptic.longitude * radiansPerDegree;
    const double epsilon = ecliptic.obliquity * radiansPerDegree;
    const double rightAscension =
        std::atan2(std::cos(epsilon) * std::sin(lambda), std::cos(lambda));
    const double declination = std::asin(std::sin(epsilon) * std::sin(lambda));
    // Greenwich mean sidereal time in degrees, wrapped into 0...360.
    double sidereal = std::fmod(280.46061837 + 360.98564736629 * d, 360.0);
    if (sidereal < 0) sidereal += 360.0;
    // Longitude is right ascension minus sidereal time, brought into (-180, 180] by the two steps
    // below.
    double longitude = std::fmod(rightAscension * degreesPerRadian - sidereal, 360.0);
    if (longitude < 0) longitude += 360.0;
    if (longitude > 180) longitude -= 360.0;
    return {declination * degreesPerRadian, longitude};
}

float3 EarthSun::direction(Date date) {
    const Point p = subsolarPoint(date);
    return EarthGeometry::unit(p.latitude, p.longitude);
}

EarthCamera::Track EarthCamera::groundTrack(double clock, double latitude, double longitude) {
    // Since z = sin u sin i, this u puts the track at the user's latitude: 30 degrees gives 0.5 /
    // 0.7837, so u0 is about 39.6 degrees.
    double s = std::sin(std::min(latitude, trackLatitudeLimit) * radiansPerDegree) / sinInclination;
    if (latitude <= -trackLatitudeLimit) s = -0.9774796968867333;  // -sin 50 deg / sin i
    const double u0 = std::asin(std::clamp(s, -1.0, 1.0));
    // Rotated by node, the point at u0 has longitude node + atan2(sin u0 cos i, cos u0), which is
    // the user's longitude.
    const double node =
        longitude * radiansPerDegree - std::atan2(std::sin(u0) * cosInclination, std::cos(u0));
    const double u = clock * angularRate + u0;
    const Vector point = orbitPoint(u, node);
    // The heading is a finite difference toward a point 0.001 radians further along the orbit.
    const Vector ahead = orbitPoint(u + 0.001, node);
    return {point, normalized({ahead.x - point.x, ahead.y - point.y, ahead.z - point.z})};
}

EarthCamera EarthCamera::pose(std::string_view view, double clock, int display, double latitude,
                              double longitude, float2 parallax) {
    EarthCamera camera;
    if (view == "globe") {
        // Latitude is damped to 0.6 of the user's; displaySide sets display 1 100 degrees west and
        // display 2 100 degrees east.
        const double phi = 0.6 * latitude + 3.0 * static_cast<double>(parallax.y);
        const double lambda =
            longitude + 100.0 * displaySide(display) + 4.0 * static_cast<double>(parallax.x);
        camera.position = EarthGeometry::unit(phi, lambda) * 3.0f;
        // The position is three units long, so dividing by 3 gives a unit vector toward the
        // centre.
        camera.forward = -camera.position / 3.0f;
        camera.right = normalize(cross(camera.forward, float3(0, 0, 1)));
        camera.up = cross(camera.right, camera.forward);
        return camera;
    }
    const Track track = groundTrack(clock, latitude, longitude);
    const float3 n = toFloat(normalized(track.point));
    const float3 h = toFloat(track.heading);
    // Perpendicular to both the local vertical and the heading, so a yaw of 0 looks straight to
    // the side of the track.
    const float3 side = normalize(cross(n, h));
    const float yaw = -1.2f * displaySide(display) + 0.04f * parallax.x;
    const float3 d = normalize(std::sin(yaw) * h + std::cos(yaw) * side);
    // About -0.78 radians, so sin(pitch) is negative and the view tips down toward the ground.
    const float pitch = 0.02f * parallax.y - 0.78f;
    camera.position = n * (1.0f + altitude);
    camera.forward = normalize(std::sin(pitch) * n + std::cos(pitch) * d);
    // The radial vector serves as up, so right stays level with the ground below.
    camera.right = normalize(cross(camera.forward, n));
    camera.up = cross(camera.right, camera.forward);
    return camera;
}

}  // namespace quill
